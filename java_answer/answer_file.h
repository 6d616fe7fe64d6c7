// The recorded answer of the bundled runtime's `java -version`, and what it
// holds for: the runtime's files as they were when it was recorded, and the
// conditions under which that runtime's java gives those bytes.
//
// The file, next to the program that answers (jre-home/bin/java-version.answer):
//   vak java -version answer 2\n
//   file <path under runtime/> <size> <mtime seconds>\n     one line per fingerprint file
//   heap compressed\n | heap large\n                       64-bit builds only
//   content <hash> ... <hash>\n                            of each file's bytes, 16 hex digits each
//   status <n>\n
//   stdout <length>\n<bytes>stderr <length>\n<bytes>
//   check <FNV-1a 64 of everything before this line, 16 hex digits>\n
// A file cut short, changed or of another runtime fails the check or the
// comparison of its fingerprint with the runtime as it is now. The sizes and
// times are the quick test; the contents decide when the times alone differ,
// as after a copy that does not keep them.
#ifndef JAVA_ANSWER_ANSWER_FILE_H
#define JAVA_ANSWER_ANSWER_FILE_H

#include <cstddef>
#include <cstdint>

namespace java_answer {

constexpr const char answerFileName[] = "java-version.answer";
// Larger than any answer: a bigger file is not one.
constexpr size_t answerFileLimit = 64 * 1024;
// The fingerprint's text: a few lines per file.
constexpr size_t fingerprintLimit = 4096;
constexpr size_t fingerprintFileCount = 7;

struct Answer {
    const char* out;
    size_t outLength;
    const char* err;
    size_t errLength;
    int status;
};

// The runtime as it is now: its files' sizes and times, then the conditions.
struct Fingerprint {
    char text[fingerprintLimit];
    size_t filesLength = 0;  // the file lines
    size_t length = 0;       // with the conditions after them
};

// A recorded answer, its spans within the text it was parsed from.
struct Record {
    const char* fingerprint;  // the file lines and the conditions
    size_t filesLength;
    size_t length;
    uint64_t content[fingerprintFileCount];
    Answer answer;
};

// Path of the i-th fingerprint file under runtime/.
const char* fingerprintFile(size_t i);

// The runtime's fingerprint as it is now; false when a file of it is missing
// or not a regular file, its name then in *missing.
bool fingerprint(const char* runtimeDir, Fingerprint& print, const char** missing = nullptr);

// Each fingerprint file's bytes, hashed; false when one cannot be read.
bool contentOf(const char* runtimeDir, uint64_t content[fingerprintFileCount]);

// What makes the runtime's java, started here and now with -version, give
// other bytes than a run in the build's clean setting: a variable that the
// launcher or the JVM reads for options, a flags file that the JVM warns
// about in the working directory, a working directory it cannot name. Its
// name (none for the working directory), or null.
enum EnvironmentChange { CHANGE_VARIABLE, CHANGE_FLAGS_FILE, CHANGE_WORKING_DIRECTORY };
const char* environmentChangingAnswer(EnvironmentChange* change = nullptr);

// A limit of this process's under which the runtime's JVM may not start,
// described; null when none is set low enough to matter.
const char* limitStoppingJvm();

// The answer in `text` (the whole file, `length` bytes), when it is whole.
bool parseRecord(const char* text, size_t length, Record& record);

// Whether `record` was made for the runtime as `print` shows it: the same
// files and times, and the same conditions.
bool sameFingerprint(const Record& record, const Fingerprint& print);
// The same conditions, whatever the files' times.
bool sameConditions(const Record& record, const Fingerprint& print);

// The whole file for `answer`, into `text`; its length, or 0 when it does not fit.
size_t formatAnswer(const Fingerprint& print, const uint64_t content[fingerprintFileCount], const Answer& answer,
                    char* text, size_t size);

// FNV-1a 64 of `bytes`.
uint64_t fnv1a(const char* bytes, size_t n);

// The variables environmentChangingAnswer() looks for, null-terminated.
extern const char* const optionVariables[];

}  // namespace java_answer

#endif
