// Start-up cost a host pays: enumerating virtual cameras with their scan areas, and the INI
// parsing every enumeration repeats.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvcore.h"
#include "platform/ini_file.h"

namespace {

// Sections are numbered from 0 and differ only in their names and display names, so the text grows
// almost linearly with the count; zero cameras give an empty text.
std::string deviceFile(int cameras) {
    std::string text;
    for (int i = 0; i < cameras; ++i) {
        text += "[Camera" + std::to_string(i) + "]\nFriendlyName=Camera " + std::to_string(i) +
                "\nDisplayName=@device:pnp:\\\\?\\usb#vid_1234&pid_abcd&mi_00#7&" +
                std::to_string(i) + "\nFormats=YUY2 640x480 1920x1080; MJPG 2592x1944\n" +
                "Source=pattern:smpte\nControls=Exposure -13 -1 -6 auto\n";
    }
    return text;
}

// A folder with a device file of n cameras, pointed at by the environment.
class Fixture {
public:
    explicit Fixture(int cameras) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why the pattern is a mutable
        // string.
        folder_ = mkdtemp(pattern.data());
        // The temporary stream closes at the end of the statement, so the file is fully written
        // before a benchmark reads it.
        std::ofstream(folder_ / "devices.ini") << deviceFile(cameras);
        // The final 1 overwrites an existing value, so each new fixture takes over from the one
        // before.
        setenv("KVCORE_DEVICES", (folder_ / "devices.ini").c_str(), 1);
        setenv("KVCORE_CONFIG_DIR", folder_.c_str(), 1);
    }
    ~Fixture() { std::filesystem::remove_all(folder_); }

private:
    std::filesystem::path folder_;
};

void BM_InitUninit(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(KvInit());
        KvUninit();
    }
}
// Comparing one camera with eight separates the fixed cost from the cost per camera.
BENCHMARK(BM_InitUninit)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_LiveCameraCount(benchmark::State& state) {
    Fixture fixture(8);
    for (auto _ : state) benchmark::DoNotOptimize(KvGetCameraCount());
}
BENCHMARK(BM_LiveCameraCount)->Unit(benchmark::kMicrosecond);

void BM_ParseIni(benchmark::State& state) {
    const std::string text = deviceFile(64);
    // The text is built once outside the loop; parsing and listing the section names are both
    // timed.
    for (auto _ : state) benchmark::DoNotOptimize(kv::IniFile::parse(text).sectionNames());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseIni);

}  // namespace
