// Helpers shared by the host tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_log.h"

// The report members as one string.
inline std::string report_text() {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    host_report_write(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

// From the breadcrumbs member to the end of the report.
inline std::string breadcrumbs_text() {
    std::string r = report_text();
    size_t at = r.find("  \"breadcrumbs\"");
    return at == std::string::npos ? std::string() : r.substr(at);
}

inline size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}
