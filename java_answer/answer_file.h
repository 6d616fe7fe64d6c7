// The recorded answer of the bundled runtime's `java -version`, and what it
// holds for: the runtime's files as they were when it was recorded, and the
// conditions under which that runtime's java gives those bytes.
//
// The file, next to the program that answers (jre-home/bin/java-version.answer):
//   vak java -version answer 1\n
//   file <path under runtime/> <size> <mtime seconds>\n     one line per fingerprintFiles entry
//   heap compressed\n | heap large\n                       64-bit builds only
//   status <n>\n
//   stdout <length>\n<bytes>stderr <length>\n<bytes>
//   check <FNV-1a 64 of everything before this line, 16 hex digits>\n
// A file cut short, changed or of another runtime fails the check or the
// comparison of its fingerprint with the runtime as it is now.
#ifndef JAVA_ANSWER_ANSWER_FILE_H
#define JAVA_ANSWER_ANSWER_FILE_H

#include <cstddef>

namespace java_answer {

constexpr const char answerFileName[] = "java-version.answer";
// Larger than any answer: a bigger file is not one.
constexpr size_t answerFileLimit = 64 * 1024;
// The fingerprint's text: a few lines per file.
constexpr size_t fingerprintLimit = 4096;

struct Answer {
    const char* out;
    size_t outLength;
    const char* err;
    size_t errLength;
    int status;
};

// The runtime's fingerprint as it is now, into `text`; its length, or 0 when
// a file of it is missing or not a regular file.
size_t fingerprint(const char* runtimeDir, char* text, size_t size);

// Whether the runtime's java, started here and now with -version, may give
// other bytes than a run in the build's clean setting: a variable that the
// launcher or the JVM reads for options, a flags file that the JVM warns
// about in the working directory, a working directory it cannot name.
bool environmentChangesAnswer();

// The answer in `text` (the whole file, `length` bytes), when it is whole and
// recorded for the runtime whose current fingerprint is `current`.
bool parseAnswer(const char* text, size_t length, const char* current, size_t currentLength, Answer& answer);

// The whole file for `answer`, into `text`; its length, or 0 when it does not fit.
size_t formatAnswer(const char* print, size_t printLength, const Answer& answer, char* text, size_t size);

// The variables environmentChangesAnswer() looks for, null-terminated.
extern const char* const optionVariables[];

}  // namespace java_answer

#endif
