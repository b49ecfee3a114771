// hlv-param-dump: the standalone builds' dump-and-exit mode as a program of its own. Exits
// 0 when every requested dump was written, 1 when one could not be, 2 when none was asked.
#include <clocale>
#include <cstdio>
#include <string>

#include "params/param-dump.h"

int main() {
    // Take the locale from the environment as a GTK program does; the dumps must not care.
    std::setlocale(LC_ALL, "");
    std::string report;
    const int code = hlv::RunParamDumps(hlv::ReadDumpRequest(), report);
    if (!report.empty()) {
        std::fputs(report.c_str(), stderr);
    }
    return code;
}
