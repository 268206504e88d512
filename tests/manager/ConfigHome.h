// A configuration home of the test's own for the manager and the INI
// editor: HV_DIRS.INI with the launcher directory (the home) and whatever
// further keys the test gives, and an HV_CFG.INI of its choosing, loaded as
// the programs load them. Everything goes at the end.
#pragma once

#include "common/core/HvIni.h"
#include "common/core/RamFile.h"
#include "tests/common/core/TempDir.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace hvtest {

class ConfigHome {
public:
    // `dirs` and `cfg` are CR LF text, "@HOME@" in `dirs` standing for the
    // home; HVLAUNCHDIR is written first.
    ConfigHome(std::string dirs, const std::string& cfg, const std::string& subdir = "home") {
        home_ = tmp_ / subdir + "/";
        for (size_t at; (at = dirs.find("@HOME@")) != std::string::npos;)
            dirs.replace(at, 6, home_);
        tmp_.write(subdir + "/HV_DIRS.INI", "HVLAUNCHDIR=" + home_ + "\r\n" + dirs);
        tmp_.write(subdir + "/HV_CFG.INI", cfg);
        subdir_ = subdir;
    }
    ~ConfigHome() { Unload(); }

    // Loads both files as Load_HV_INI does at start-up, with CFG= the home.
    void Load() {
        Unload();
        hv::SetCommandLine({"CFG=" + home_});
        hv::Load_HV_INI();
    }
    void Unload() {
        if (hv::DirFile)
            hv::RamCloseObject(hv::DirFile);
        if (hv::CfgFile)
            hv::RamCloseObject(hv::CfgFile);
        hv::DirFile = hv::CfgFile = nullptr;
        hv::SetCommandLine(std::vector<std::string>{});
    }

    const std::string& dir() const { return home_; }
    std::string path(const std::string& name) const { return home_ + name; }
    void write(const std::string& name, const std::string& bytes) const { tmp_.write(subdir_ + "/" + name, bytes); }
    std::string read(const std::string& name) const { return tmp_.read(subdir_ + "/" + name); }
    bool exists(const std::string& name) const { return tmp_.exists(subdir_ + "/" + name); }

    // A stand-in program `name` in the home that writes its arguments, one a
    // line, to `name`.args (complete once it exists).
    std::string writeRecorder(const std::string& name) const {
        const std::string out = home_ + name + ".args";
        std::filesystem::create_directories(std::filesystem::path(home_ + name).parent_path());
        write(name, "#!/bin/sh\n"
                    "for a in \"$@\"; do echo \"$a\"; done > \"" + out + ".tmp\"\n"
                    "mv \"" + out + ".tmp\" \"" + out + "\"\n");
        ::chmod((home_ + name).c_str(), 0755);
        return out;
    }
    // Waits until the stand-in `name` has run (at most 20 s) and gives what
    // it recorded, or "" when it never ran.
    std::string waitForRecord(const std::string& name) const {
        for (int i = 0; i < 2000 && !exists(name + ".args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read(name + ".args");
    }

private:
    TempDir tmp_;
    std::string home_;
    std::string subdir_;
};

} // namespace hvtest
