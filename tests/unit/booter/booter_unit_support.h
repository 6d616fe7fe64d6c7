// Reaches the booter's private state for the unit tests.
#ifndef BOOTER_UNIT_SUPPORT_H
#define BOOTER_UNIT_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "VakBooter.h"

// Compiles only while VakBooter names this class as a friend. The getters return the booter's own
// pointers, not copies, so use them while that booter lives.
class VakBooterTestAccess {
public:
    static const char* curDir(const VakBooter& b) { return b.pCurDirPath; }
    // Runs booter code rather than reading a field: it can write to the log and return null.
    static _TCHAR* setJarOption(VakBooter& b) { return b.SetJarOption(); }
    static LPCTSTR key(const VakBooter& b) { return b.lpKeyStr; }
    static const _TCHAR* jarName(const VakBooter& b) { return b.lpPrgName; }
    static const _TCHAR* bootClass(const VakBooter& b) { return b.lpMainClassName; }
    static const _TCHAR* bootMethod(const VakBooter& b) { return b.lpBootMethodName; }
    static const _TCHAR* signature(const VakBooter& b) { return b.lpBootMethodSignature; }
    static JVM_version version(const VakBooter& b) { return b.jvmVersion; }
    static const _TCHAR* javaHomePath(const VakBooter& b) { return b.lpJavaHomePath; }
};

// A boot log in memory: what a VakBooter writes, as text.
class MemoryLog {
public:
    MemoryLog() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryLog()
    {
        // fclose stores the final buffer address in data_, so it has to come before the free.
        std::fclose(file_);
        std::free(data_);
    }
    FILE* file() { return file_; }
    std::string text()
    {
        // open_memstream brings data_ and size_ up to date only on a flush or close.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

#endif
