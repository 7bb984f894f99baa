#pragma once
// Runs the ffmpeg program on files in a scratch folder of the test.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace camcodec::test {

inline std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-camcodec-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg -f <inFormat> -i <in> <outArgs> <out>; true when it exits with 0.
inline bool runFfmpeg(const std::string& inFormat, const std::filesystem::path& in,
                      const std::string& outArgs, const std::filesystem::path& out) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f " + inFormat +
                            " -i '" + in.string() + "' " + outArgs + " '" + out.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace camcodec::test
