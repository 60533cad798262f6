// A throw-away game folder made the current directory, with the engine's data-file state
// (packs, compiler files, flags, reports) reset around each test.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/compiler_bridge.h"
#include "engine/data/data_file.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/data/pack_archive.h"
#include "engine/base/run_state.h"
#include "engine/data/resource_resolver.h"
#include "tools/vkpack/pack_writer.h"

inline void ResetGameFolderState() {
    // Start-up fills these; names given to the resolver are normalised with them.
    for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
    ResetDataFileState();
    // The executable and folders that start-up finds; the run state's reset leaves them alone.
    g_PacksInExe = 0;
    g_IsPackaged = 0;
    g_ExeImageSize = 0;
    g_AppendedPackOffset = 0;
    g_ExePath[0] = 0;
    g_DataRoot[0] = 0;
    g_QuitRequested = 0;
    ResetErrorState();
    HeadlessHost& host = DefaultHeadlessHost();
    host.errorDialogs.clear();
    host.boxes.clear();
}

// The dialog text that a report of `code` with `args` shows.
inline std::string ReportText(uint32_t code, std::initializer_list<ErrorArg> args = {}) {
    char out[kErrorTextSize];
    FormatErrorMessage(out, sizeof out, GetErrorMessage(code), args);
    return out;
}

// The first error dialog of the test ("" when none): the dialog is shown once per run.
inline std::string FirstDialog() {
    const auto& d = DefaultHeadlessHost().errorDialogs;
    return d.empty() ? std::string() : d.front();
}

class GameFolder {
public:
    GameFolder() {
        char pattern[] = "/tmp/vkgameXXXXXX";
        root_ = mkdtemp(pattern);
        char* old = getcwd(nullptr, 0);
        previous_ = old ? old : "/";
        std::free(old);
        if (chdir(root_.c_str()) != 0) std::abort();
        ResetGameFolderState();
        std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", root_.c_str());
    }
    ~GameFolder() {
        ResetGameFolderState();
        if (chdir(previous_.c_str()) != 0) std::abort();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::string& Root() const { return root_; }
    // `relative` with '/' or '\' separators, below the game folder.
    std::string Path(const std::string& relative) const {
        std::string p = root_ + "/" + relative;
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::filesystem::path p(Path(relative));
        std::filesystem::create_directories(p.parent_path());
        std::string error;
        if (!vkpack::WriteWholeFile(p.string(), bytes, &error)) std::abort();
    }
    void Write(const std::string& relative, const std::string& text) const {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> Read(const std::string& relative) const {
        std::vector<uint8_t> bytes;
        std::string error;
        vkpack::ReadWholeFile(Path(relative), &bytes, &error);
        return bytes;
    }
    // Writes a pack and returns its bytes; `layout` (optional) says where each entry went.
    std::vector<uint8_t> WritePack(const std::string& relative, const std::vector<vkpack::PackInput>& files,
                                   vkpack::PackOptions options = {},
                                   std::vector<vkpack::EntryLayout>* layout = nullptr) const {
        std::vector<uint8_t> pack;
        std::string error;
        if (!vkpack::BuildPack(files, options, &pack, layout, &error)) std::abort();
        Write(relative, pack);
        return pack;
    }
    void Patch(const std::string& relative, uint64_t offset, const std::vector<uint8_t>& bytes) const {
        std::vector<uint8_t> all = Read(relative);
        if (offset + bytes.size() > all.size()) all.resize(offset + bytes.size());
        std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(offset));
        Write(relative, all);
    }

private:
    std::string root_, previous_;
};

// prefix + number + suffix (also spares GCC 12's false overlap warning on "..." + std::string).
inline std::string Numbered(const char* prefix, size_t number, const char* suffix = "") {
    std::string s(prefix);
    s += std::to_string(number);
    s += suffix;
    return s;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline std::vector<uint8_t> Le32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Data whose every byte depends on its position, so that a rebuilt byte in the wrong place shows.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345;
        v[i] = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// The handshake and file block a compiler leaves: `files` as records, `folder` as the project.
struct CompilerOutput {
    std::vector<uint8_t> handshake = std::vector<uint8_t>(kHandshakeSize, 0);
    std::vector<uint8_t> block;

    CompilerOutput(const std::vector<std::pair<std::string, std::string>>& files, const std::string& folder,
                   uint8_t result = 1) {
        for (const auto& [name, data] : files) {
            auto put = [&](uint32_t v) {
                auto b = Le32Bytes(v);
                block.insert(block.end(), b.begin(), b.end());
            };
            put(static_cast<uint32_t>(name.size() + 1));
            block.insert(block.end(), name.begin(), name.end());
            block.push_back(0);
            put(static_cast<uint32_t>(data.size()));
            block.insert(block.end(), data.begin(), data.end());
        }
        SetU32(kHandshakeFileCount, static_cast<uint32_t>(files.size()));
        SetU32(kHandshakeBlockSize, static_cast<uint32_t>(block.size()));
        handshake[kHandshakeResult] = result;
        std::memcpy(&handshake[kHandshakeFolder], folder.c_str(), std::min<size_t>(folder.size() + 1, kHandshakeFolderSize));
    }
    void SetU32(uint32_t at, uint32_t v) {
        auto b = Le32Bytes(v);
        std::copy(b.begin(), b.end(), handshake.begin() + at);
    }
    int32_t Accept() const { return AcceptCompilerOutput(handshake.data(), block.data(), static_cast<uint32_t>(block.size())); }
};

// A whole data file as text by lookup, or "<missing>".
inline std::string LoadText(const char* name) {
    ResourceSource s{};
    if (LoadDataFile(&s, name, 0, 1) != 0) return "<missing>";
    std::string text(reinterpret_cast<char*>(s.data), s.size);
    std::free(s.data);
    return text;
}

// Writes game.exe as a built executable of 100 bytes with `pack` behind a "VKER" block, and
// sets the start-up state the way the entry point leaves it for such a file.
inline void WritePackagedExe(const GameFolder& game, const std::vector<uint8_t>& pack) {
    std::vector<uint8_t> exe(116 + pack.size(), 0xCC);
    const uint8_t block[16] = {'V', 'K', 'E', 'R', 16};
    std::copy(block, block + 16, exe.begin() + 100);
    std::copy(pack.begin(), pack.end(), exe.begin() + 116);
    game.Write("game.exe", exe);
    std::snprintf(g_ExePath, sizeof g_ExePath, "%s", game.Path("game.exe").c_str());
    g_ExeImageSize = 100;
    g_AppendedPackOffset = 16;
    g_PacksInExe = 1;
    g_IsPackaged = 1;
}
