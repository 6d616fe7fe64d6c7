// Where a recorded answer, taken again for the runtime's files as they are
// now, is kept: beside the build's record when this user may replace it, else
// in the user's own state directory.
#ifndef JAVA_ANSWER_KEPT_ANSWER_H
#define JAVA_ANSWER_KEPT_ANSWER_H

#include <cstddef>

namespace java_answer {

// The file `text` as ownDir/java-version.answer, replaced whole; false when
// the directory is not this user's or cannot be written.
bool replaceAnswerBeside(const char* ownDir, const char* text, size_t length);

// The user's kept answer for the runtime at `runtimeDir`, into `text`; its
// length, or 0 when there is none or it is not safely the user's.
size_t readKeptAnswer(const char* runtimeDir, char* text, size_t size);
// Kept whole, or not at all.
bool keepAnswer(const char* runtimeDir, const char* text, size_t length);

}  // namespace java_answer

#endif
