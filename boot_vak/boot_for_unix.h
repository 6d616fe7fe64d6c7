// Launcher `boot`: reads its options, finds and probes a JRE, sets the
// runtime library environment and hands over to the matching booter.
#ifndef BOOT_FOR_UNIX_H
#define BOOT_FOR_UNIX_H

#include <cstdio>

#include <dirent.h>

// Chooses the Japanese text of every message printed after "-j" was read.
extern bool inJapanese;

enum jversion { invalid = 0, jdk1_4 = 1, jdk1_5 = 2 };
enum helpMode { none = 0, full = 1, usage = 2 };

class BootSetting {
public:
    BootSetting();
    ~BootSetting();
    BootSetting(const BootSetting&) = delete;
    BootSetting& operator=(const BootSetting&) = delete;

    bool parseArgs(int argc, char** argv);

    bool isForDemo() const { return demo; }
    jversion getJavaVersion() const { return javaVersion; }
    const char* getJavaHomePath() const { return javaHome; }
    helpMode getHelpMode() const { return help; }
    bool isHelpRequested() const { return help != none; }
    int getNumberOfArgs() const { return argNum; }
    char** getArgs() const { return args; }

protected:
    char* toAbsolutePath(const char* path);
    bool decideJavaHomeFromPATH();

private:
    jversion javaVersion;
    char* javaHome;
    helpMode help;
    char* currentDirectory;
    char** args;
    int argNum;
    bool demo;
};

void displayHelp(BootSetting& bs);
int pathfilter(const dirent* direntp);
bool checkJavaVersion(BootSetting& bs);
// Reads `in` in pieces of at most 99 characters and sets *found when one holds
// versionStr with at least one more character after it. False on a read error.
bool findVersionInFile(FILE* in, const char* versionStr, bool* found);
void removeFile(const char* filename);
char* edit_LD_LIBRARY_PATH(BootSetting& bs);

extern const char* const NLSPATH_VALUE;
extern const char* const XFILESEARCHPATH_VALUE;

#endif
