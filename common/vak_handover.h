// The handover from the start command to the booter, through boot, which
// passes all of it on untouched. What crosses, in order:
//
//   1. boot's environment, set by the start command (handover.cpp):
//        VAK_BOOTER_HANDOVER=3,4,5,6,7   the descriptors of 2., in that order
//        VAK_JAVA_ANSWER_LOG=log/launcher.log
//                                        where jre-home/bin/java notes why
//                                        boot's probe started a JVM
//        VAK_BOOTER_JVM=WORD[,WORD]      the start command's choices for the JVM
//        VAK_BOOTER_KEPT_<name>=VALUE    the caller's values of the variables
//                                        boot sets for the booter's libraries
//      none of these that the caller set passes.
//   2. boot's descriptors 3 to 8, put in place by the keeper (keeper.cpp):
//        3 the caller's working directory     4, 5 its standard output, error
//        6 the JVM options, each ended by a zero byte, after the booter's own
//        7 the reading end of a pipe that only the start command and the
//          keeper hold: the kernel ends the booter once both have ended
//        8 the run directory's lock, held by boot and the booter, not read
//   3. the booter (VakBooter::TakeStartHandover) checks and takes 1. and 2.,
//      takes the variables out of the application's environment, creates
//      the JVM and enters the caller's directory.
//   4. back to the keeper: the booter's process, known among boot's
//      children by its program, its exit status, and log/boot.log, whose
//      line for a JVM that was not created the start command looks for.
//
// Texts are macros so that they join other literals at compile time: the
// programs that include this header build no text at run time for them.
#ifndef VAK_HANDOVER_H
#define VAK_HANDOVER_H

// ---- 1. The environment ----

#define VAK_HANDOVER_VARIABLE "VAK_BOOTER_HANDOVER"
#define VAK_HANDOVER_DESCRIPTORS "3,4,5,6,7"
#define VAK_HANDOVER_ANSWER_LOG_VARIABLE "VAK_JAVA_ANSWER_LOG"
#define VAK_HANDOVER_ANSWER_LOG "log/launcher.log"
#define VAK_HANDOVER_JVM_VARIABLE "VAK_BOOTER_JVM"
// Leave the booter's -Xmx1g out, so that a RAM percentage takes effect.
#define VAK_HANDOVER_JVM_NO_OWN_HEAP_LIMIT "no-own-heap-limit"
// Have the JVM refuse the options it does not know, as plain java does.
#define VAK_HANDOVER_JVM_REPORT_UNRECOGNIZED "report-unrecognized"
#define VAK_HANDOVER_KEPT_PREFIX "VAK_BOOTER_KEPT_"

namespace vak_handover {

// The variables boot sets for the booter, whose caller's values go along kept.
inline constexpr const char* keptVariables[] = {"LD_LIBRARY_PATH", "NLSPATH", "XFILESEARCHPATH"};
inline constexpr int keptVariableCount = sizeof keptVariables / sizeof keptVariables[0];

// ---- 2. The descriptors in boot ----

enum Descriptor : int {
    CALLER_DIRECTORY = 3, CALLER_OUTPUT = 4, CALLER_ERROR = 5,
    JVM_OPTIONS = 6, KEEPER_WATCH = 7, RUN_LOCK = 8,
};
inline constexpr int firstDescriptor = CALLER_DIRECTORY;
inline constexpr int lastDescriptor = RUN_LOCK;
// A descriptor to be put in place lies above them, so that putting one in
// place never overwrites another.
inline constexpr int aboveDescriptors = lastDescriptor + 1;

// VAK_HANDOVER_DESCRIPTORS names 3 to 7 in the order the booter reads them.
constexpr bool namesDescriptorsInOrder(const char* list)
{
    const int named[] = {CALLER_DIRECTORY, CALLER_OUTPUT, CALLER_ERROR, JVM_OPTIONS, KEEPER_WATCH};
    for (int fd : named) {
        if (*list != '0' + fd)
            return false;
        ++list;
        if (*list == ',')
            ++list;
    }
    return *list == '\0';
}
static_assert(namesDescriptorsInOrder(VAK_HANDOVER_DESCRIPTORS), "the handover variable names 3 to 7 in order");

// ---- 4. What comes back ----

// The booter's results (BootResult) that the start command reads in its
// exit status.
inline constexpr int booterJvmNotCreated = 3;
inline constexpr int booterClassNotFound = 4;
inline constexpr int booterFailed = -1;  // memory, or an option the booter could not set
// Not the booter's own: the dynamic loader's, which refused the booter's
// libraries before its main ran; and boot's fork, whose exec of a booter failed.
inline constexpr int loaderRefused = 127;
inline constexpr int bootExecFailed = 1;

// A result as the booter's parent sees it: its low eight bits.
constexpr int exitStatusOf(int result)
{
    return result & 0xff;
}

}  // namespace vak_handover

// The booter's line in log/boot.log for a JVM that was not created.
#define VAK_BOOTER_LOG_JVM_NOT_CREATED "Java実行環境(JVM)の起動に失敗しました。\n"

// The programs a booter can be, in the installation directory: boot itself
// (its child between the fork and the exec) and the four booters.
#define VAK_BOOT_PROGRAM "boot"
#define VAK_BOOTER_JDK5 "vak50"
#define VAK_BOOTER_JDK14 "vak14"
#define VAK_BOOTER_JDK5_DEMO "vak50_demo"
#define VAK_BOOTER_JDK14_DEMO "vak14_demo"

#endif
