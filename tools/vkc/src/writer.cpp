// The compiled project laid out as the files of vkbin.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "vkpack/pack_writer.h"
#include "vkc/src/internal.h"
#include "vkc/vkc.h"

namespace vkc {

namespace {


// A little-endian byte builder: U8 keeps the low byte, and U32(0x12345678) appends 78 56 34 12.
struct Bytes {
    std::vector<uint8_t> v;
    void U8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
    void U16(uint32_t x) {
        U8(x);
        U8(x >> 8);
    }
    void U32(uint32_t x) {
        U16(x);
        U16(x >> 16);
    }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        v.insert(v.end(), b, b + n);
    }
    // Zero-terminated, unlike the length-prefixed names in the script list, label and config
    // files.
    void Text(const std::string& s) {
        Raw(s.data(), s.size());
        U8(0);
    }
    // Magic, version and record count: the head of every file, which most follow with a word.
    void ShortHeader(const FileMagic& magic, uint32_t count) {
        Raw(magic, 4);
        U32(kDataVersion);
        U32(count);
    }
    void Header(const FileMagic& magic, uint32_t count, uint32_t word) {
        ShortHeader(magic, count);
        U32(word);
    }
};

// The count of 100 matches the 100 slots that CommandTable::Parse requires. After the slots come
// the errno texts, with no count, because LoadErrnoTexts fixes them at 37, and then the raw bytes
// of inputIdMap.
std::vector<uint8_t> CommandFile(const Tables& t) {
    Bytes b;
    b.Header(kCommandFileMagic, 100, 0);
    for (const CommandDef& c : t.commands.slots) {
        b.Text(c.name);
        // The argument count is one byte; ids are at most 99, so it is at most 100.
        b.U8(static_cast<uint32_t>(c.args.size()));
        for (size_t id = 0; id < c.args.size(); ++id) {
            const ArgDef& a = c.args[id];
            // Undefined ids become "argN" with kind 3 ("none"), so a reader can still index
            // arguments by id.
            b.Text(a.defined ? a.name : "arg" + std::to_string(id));
            b.U8(a.defined ? a.kind : 3);
            b.U8(a.check);
        }
    }
    for (const std::string& e : t.errnoTexts) b.Text(e);
    b.Raw(t.inputIdMap, sizeof t.inputIdMap);
    return b.v;
}

std::vector<uint8_t> ErrorTextFile(const Tables& t) {
    Bytes b;
    b.Header(kErrorTextFileMagic, static_cast<uint32_t>(t.errorTexts.size()), 0);
    for (const auto& e : t.errorTexts) {
        b.U32(e.first);
        b.Text(e.second);
    }
    return b.v;
}

// Each record holds the index, a 32-bit name length, the name without a terminator, and 16 zero
// bytes.
std::vector<uint8_t> ScriptListFile(const detail::CompiledProject& p) {
    Bytes b;
    b.ShortHeader(kScriptListMagic, static_cast<uint32_t>(p.scripts.size()));
    for (size_t n = 0; n < p.scripts.size(); ++n) {
        const std::string& name = p.scripts[n].name;
        b.U32(static_cast<uint32_t>(n));
        b.U32(static_cast<uint32_t>(name.size()));
        b.Raw(name.data(), name.size());
        static const uint8_t kReserved[16] = {};
        b.Raw(kReserved, sizeof kReserved);
    }
    return b.v;
}

// Labels sorted by the top byte of their hash (stable, so duplicates keep their order), with the
// index of the first label of each top byte.
std::vector<uint8_t> LabelFile(const detail::CompiledProject& p) {
    struct Entry {
        const detail::LabelDef* label;
        uint32_t hash;
    };
    std::vector<Entry> entries;
    for (const detail::LabelDef& l : p.labels)
        entries.push_back({&l, Crc32(l.name.data(), static_cast<uint32_t>(l.name.size()))});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return (a.hash >> 24) < (b.hash >> 24); });
    Bytes b;
    b.ShortHeader(kLabelFileMagic, static_cast<uint32_t>(entries.size()));
    size_t i = 0;
    // Index entry `top` is the position of the first label whose hash top byte is at least `top`,
    // or the label count if there is none. For top bytes {0x00, 0x00, 0x05} the entries are 0 at
    // 0, 2 at 1 through 5, and 3 from 6 on.
    for (uint32_t top = 0; top < 256; ++top) {
        while (i < entries.size() && (entries[i].hash >> 24) < top) ++i;
        b.U32(static_cast<uint32_t>(i));
    }
    for (const Entry& e : entries) {
        // The name carries a one-byte length and no terminator.
        b.U8(static_cast<uint32_t>(e.label->name.size()));
        b.Raw(e.label->name.data(), e.label->name.size());
        b.U32(e.hash);
        b.U32(e.label->target);
        b.U16(e.label->script);
        b.U8(e.label->blockDepth);
        b.U8(e.label->loopDepth);
    }
    return b.v;
}

// Fields are written in a fixed order with a zero word before the title. The title carries a
// 16-bit length and no terminator.
std::vector<uint8_t> ConfigFile(const ProjectConfig& c) {
    Bytes b;
    b.Header(kProjectConfigMagic, 1, 0);
    b.U32(static_cast<uint32_t>(c.width));
    b.U32(static_cast<uint32_t>(c.height));
    b.U32(c.showAtStart);
    b.Raw(c.imageOrder, 8);
    b.Raw(c.soundOrder, 4);
    b.U32(static_cast<uint32_t>(c.frameThread));
    b.U32(c.debugMode);
    b.U32(c.soundEnabled);
    b.U32(c.resizable);
    b.U32(c.framed);
    b.U32(0);
    b.U16(static_cast<uint32_t>(c.title.size()));
    b.Raw(c.title.data(), c.title.size());
    return b.v;
}

// Uses its own head with a 16-bit record count instead of ShortHeader's 32-bit one, which is why
// WriteProject stops above 65535 definitions.
std::vector<uint8_t> VariableFile(const detail::CompiledProject& p) {
    Bytes b;
    b.Raw(kVariableDefinitionsMagic, 4);
    b.U32(kDataVersion);
    b.U16(static_cast<uint32_t>(p.variables.size()));
    for (const detail::VariableDef& v : p.variables) {
        b.U8(v.scope);
        b.U16(v.script);
        b.U16(v.number);
        b.U8(v.type);
        b.U8(static_cast<uint32_t>(v.dims.size()));
        for (uint32_t d : v.dims) b.U32(d);
        // Only strings (type 3) get a length; numbers are always the 8 value bytes.
        if (v.type == 3) b.U16(static_cast<uint32_t>(v.value.size()));
        b.Raw(v.value.data(), v.value.size());
    }
    return b.v;
}

// Builds four sections in step. Commands take 4 bytes per instruction, and lines take one word per
// instruction. Args take 12 bytes per record. Data holds the expression bytes that args point into
// by offset.
std::vector<uint8_t> BodyFile(const detail::ScriptCode& s) {
    Bytes commands, args, data, lines;
    for (const detail::Instruction& in : s.code) {
        commands.U8(in.slot);
        commands.U8(static_cast<uint32_t>(in.args.size()));
        commands.U16(0);
        lines.U32(in.line);
        for (const detail::ArgRecord& a : in.args) {
            switch (a.kind) {
                case detail::ArgRecord::kCode:
                case detail::ArgRecord::kLiteral:
                    args.U8(a.argId);
                    args.U8(0);
                    args.U8(a.exprType);
                    args.U8(a.assignOp);
                    args.U32(static_cast<uint32_t>(a.code.size()));
                    // The offset is the data size before appending, so records point into data in
                    // the order they were written.
                    args.U32(static_cast<uint32_t>(data.v.size()));
                    data.Raw(a.code.data(), a.code.size());
                    break;
                case detail::ArgRecord::kTarget:
                    args.U8(a.argId);
                    args.U8(0);
                    args.U8(0);
                    args.U8(0);
                    args.U32(a.target);
                    args.U32(0);
                    break;
                // A key record has no id byte; its two words plus a zero word still fill the 12
                // bytes of the other kinds.
                case detail::ArgRecord::kKey:
                    args.U32(a.keyWords[0]);
                    args.U32(a.keyWords[1]);
                    args.U32(0);
                    break;
            }
        }
    }
    // The line table behind the data keeps its 4-byte alignment.
    while (data.v.size() % 4) data.U8(0);
    Bytes b;
    // The count is the number of instructions and the word is the commands section size. Next come
    // the sizes of args, data (padded) and lines, then a zero word.
    b.Header(kScriptBodyMagic, static_cast<uint32_t>(s.code.size()), static_cast<uint32_t>(commands.v.size()));
    b.U32(static_cast<uint32_t>(args.v.size()));
    b.U32(static_cast<uint32_t>(data.v.size()));
    b.U32(static_cast<uint32_t>(lines.v.size()));
    b.U32(0);
    // Each section is scrambled on its own, so the key position restarts at each section's first
    // byte. The head is left plain.
    for (Bytes* section : {&commands, &args, &data, &lines}) {
        ScrambleSection(section->v.data(), section->v.size());
        b.Raw(section->v.data(), section->v.size());
    }
    return b.v;
}

}  // namespace

// XORs each byte with the key byte at position i mod 4; running it twice restores the data.
void ScrambleSection(uint8_t* data, size_t size) {
    InitDataDecodeTables();
    for (size_t i = 0; i < size; ++i) data[i] ^= ScriptDataKey[i & 3];
}

namespace detail {

// Both limits are checked before any file is added, so `out` is left untouched when they fail. The
// 65535 limit matches the 16-bit count in VariableFile.
bool WriteProject(const CompiledProject& p, const Tables& t, const ProjectConfig& c, FileSet* out,
                  std::string* error) {
    if (t.errorTexts.size() > 256) {
        *error = "error_texts.txt holds more than the 256 texts the engine keeps";
        return false;
    }
    if (p.variables.size() > 0xFFFF) {
        *error = "more than 65535 variable definitions";
        return false;
    }
    (*out)["vkbin\\vkc.vkb"] = CommandFile(t);
    (*out)["vkbin\\vke.vkb"] = ErrorTextFile(t);
    Bytes vkt;
    // vkt.vkb is a head only: its count is the highest variable and its word is the project's
    // dataWord.
    vkt.Header(kVariableTableMagic, p.highestVariable, c.dataWord);
    (*out)["vkbin\\vkt.vkb"] = vkt.v;
    (*out)["vkbin\\vkt_list.vkb"] = ScriptListFile(p);
    (*out)["vkbin\\vkl.vkb"] = LabelFile(p);
    (*out)["vkbin\\vkcfg.vkb"] = ConfigFile(c);
    (*out)["vkbin\\vkv.vkb"] = VariableFile(p);
    for (size_t n = 0; n < p.scripts.size(); ++n) {
        char name[32];
        // Body files are named by script index with five digits, the same index that
        // ScriptListFile writes.
        std::snprintf(name, sizeof name, "vkbin\\vkt%05u.vkb", static_cast<unsigned>(n));
        (*out)[name] = BodyFile(p.scripts[n]);
    }
    return true;
}

}  // namespace detail

bool WriteFileSet(const FileSet& files, const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    for (const auto& [name, bytes] : files) {
        std::string relative = name;
        // Names in the set use backslashes; they become '/' so that std::filesystem builds folders
        // on any system.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        fs::path path = fs::path(folder) / relative;
        std::error_code ec;
        // A folder that cannot be made is not reported here; it shows up as a failed write below.
        // Files written before a failure stay on disk.
        fs::create_directories(path.parent_path(), ec);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            *error = path.string() + ": cannot be written";
            return false;
        }
    }
    return true;
}

bool WritePackFile(const FileSet& files, const std::string& path, std::string* error) {
    std::vector<vkpack::PackInput> inputs;
    for (const auto& [name, bytes] : files) inputs.push_back({name, bytes});
    std::vector<uint8_t> pack;
    // The && means nothing is written when building the pack fails.
    return vkpack::BuildPack(inputs, vkpack::PackOptions{}, &pack, nullptr, error) &&
           vkpack::WriteWholeFile(path, pack, error);
}

}  // namespace vkc
