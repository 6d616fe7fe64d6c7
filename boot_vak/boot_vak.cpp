// Entry of the booter: open the boot log, write the edition line, let one
// VakBooter run the application, close the log and end with its result.
// The booter never writes to the console; the log and the exit status are
// all that a run tells.
#include <cstring>
#include <ctime>

#include "VakBooter.h"
#include "definitions_for_unix.h"

#ifndef VAK_DEMO_EDITION
#error "VAK_DEMO_EDITION must be 0 or 1"
#endif

FILE* lpLogFile = nullptr;

int OpenLogFile()
{
    _TCHAR lpLogFilename1[20];
    _TCHAR lpLogFilename2[20];
    std::strcpy(lpLogFilename1, "./log/boot.log");
    std::strcpy(lpLogFilename2, "boot.log");

    lpLogFile = _tfopen(lpLogFilename1, "wt");
    if (lpLogFile == nullptr) {
        lpLogFile = _tfopen(lpLogFilename2, "wt");
        if (lpLogFile == nullptr)
            return 0;
    }

    time_t tval = std::time(nullptr);
    struct tm tmval = {};
    localtime_r(&tval, &tmval);
    std::fprintf(lpLogFile, OPENING_LINE_FORMAT, tmval.tm_year + 1900, tmval.tm_mon + 1, tmval.tm_mday,
                 tmval.tm_hour, tmval.tm_min, tmval.tm_sec);
    return 1;
}

int main(int argc, _TCHAR** argv)
{
    if (OpenLogFile() == 0)
        return 1;
    _ftprintf(lpLogFile, bootLogText(VAK_DEMO_EDITION ? LOG_EDITION_DEMO : LOG_EDITION_FULL));

    int ret;
    {
        VakBooter booter(lpLogFile);
        ret = booter.BootVak(argc, argv, nullptr);
        _ftprintf(lpLogFile, bootLogText(LOG_FINISHED));
        std::fclose(lpLogFile);
    }
    return ret;
}
