// The booter's state for one run: the hidden names, the working directory,
// and the sequence that creates the JVM and calls the application.
#ifndef VAKBOOTER_H
#define VAKBOOTER_H

#include <cstdio>

#include <jni.h>

#include "definitions_for_unix.h"

enum JVM_version { v1_3 = 0, v1_4 = 1, v1_5 = 2 };

// Every line the booter writes to its log. The booter has no console.
enum BootLogMessage {
    LOG_EDITION_DEMO,
    LOG_EDITION_FULL,
    LOG_BUILD_JDK5,
    LOG_BUILD_JDK14,
    LOG_NO_MEMORY_FOR_CURDIR,
    LOG_NO_MEMORY,
    LOG_JAVA_ENV_INFO_FAILED,
    LOG_NO_CURDIR,
    LOG_OPTION_FAILED,
    LOG_JVM_CREATE_FAILED,
    LOG_CLASS_NOT_FOUND,
    LOG_METHOD_NOT_FOUND,
    LOG_ARGS_FAILED,
    LOG_STARTING_APPLICATION,
    LOG_APPLICATION_EXCEPTION,
    LOG_APPLICATION_ENDED,
    LOG_FINISHED,
};
LPCTSTR bootLogText(BootLogMessage id);
extern LPCTSTR const OPENING_LINE_FORMAT;
extern LPCTSTR const ARGUMENT_LINE_FORMAT;

// Result of BootVak, and so the booter's exit status.
enum BootResult {
    BOOT_OK = 0,
    BOOT_ENV_INFO_FAILED = 1,
    BOOT_JVM_CREATE_FAILED = 3,
    BOOT_CLASS_NOT_FOUND = 4,
    BOOT_METHOD_NOT_FOUND = 5,
    BOOT_ARGS_FAILED = 6,
    BOOT_APPLICATION_EXCEPTION = 7,
    BOOT_NO_MEMORY = -1,
};

_TCHAR* toOrg(LPCTSTR str, const int* numbers);

class VakBooter {
    friend class VakBooterTestAccess;

public:
    explicit VakBooter(FILE* lpLogFile);
    ~VakBooter();
    VakBooter(const VakBooter&) = delete;
    VakBooter& operator=(const VakBooter&) = delete;

    int BootVak(int argc, _TCHAR** argv, _TCHAR** envp);

private:
    int GetPaths();
    _TCHAR* SetJarOption();
    int SetArguments(JNIEnv* lpJNIEnv, jobjectArray argsArray, int argc, _TCHAR** argv);
    // Only for the installation's start command, which asks for them through
    // VAK_BOOTER_HANDOVER (vak_handover.h); without it the booter runs exactly
    // as it always has.
    int TakeStartHandover(JavaVMInitArgs* lpJvmArgs);
    void RestoreCallerEnvironment();
    void TakeStartJvmChoices(JavaVMInitArgs* lpJvmArgs);
    int EnterCallerDirectory();
    int SetArgumentsAsJavaDoes(JNIEnv* lpJNIEnv, jobjectArray argsArray, int argc, _TCHAR** argv);

protected:
    int CollectJavaEnvInfo();
    void initialize();
    int CreateJVM(JavaVM** lppJVM, JNIEnv** lppJNIEnv);

private:
    _TCHAR* lpJavaHomePath;
    _TCHAR* lpRuntimeLibPath;
    JVM_version jvmVersion;
    int hHeap;
    char* pCurDirPath;
    _TCHAR* lpPrgName;
    _TCHAR* lpMainClassName;
    _TCHAR* lpBootMethodName;
    _TCHAR* lpBootMethodSignature;
    LPCTSTR lpKeyStr;
    FILE* lpLogFile;
    int hCallerDir;  // the start command's working directory, or -1
    bool bStartHandover;  // the start command's handover was taken
};

#endif
