#pragma once
// A process and its descendants as /proc shows them (Linux): which libraries
// a process has mapped, which programs it started, and how much memory they
// use together. For tests and benchmarks that look at a client from outside.

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;  // at most 15 characters, as the kernel keeps it
};

inline std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        ProcessInfo p;
        p.pid = pid;
        p.name = line.substr(open + 1, close - open - 1);
        p.parent = static_cast<pid_t>(std::atoi(line.c_str() + line.find(' ', close + 2) + 1));
        out.push_back(p);
    }
    closedir(proc);
    return out;
}

// Every process started by root, directly or further down.
inline std::vector<ProcessInfo> descendants(pid_t root) {
    const std::vector<ProcessInfo> all = allProcesses();
    std::vector<ProcessInfo> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcessInfo& p : all)
            if (p.parent == parent && p.pid != root) {
                found.push_back(p);
                parents.push_back(p.pid);
            }
    }
    return found;
}

// True when a file whose path contains part is mapped into the process.
inline bool mapsFile(pid_t pid, const std::string& part) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Proportional set size in KiB (shared pages divided among their users), or -1.
inline long pssKb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    return -1;
}

// The PSS of the process and all its descendants together.
inline long treePssKb(pid_t root) {
    long total = pssKb(root);
    if (total < 0) return -1;
    for (const ProcessInfo& p : descendants(root)) total += std::max(0L, pssKb(p.pid));
    return total;
}

}  // namespace testsupport
