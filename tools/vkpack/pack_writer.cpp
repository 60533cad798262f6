/*
 * Builds pack archives from in-memory files or a folder tree, and appends a pack with an optional
 * preview bitmap to a PE executable. BuildPack checks and normalises each name, compresses or
 * stores each entry, then writes a header, a directory of records and finally every entry's data
 * followed by its repair record. Directory size is summed before any record is written, so each
 * record can hold its data offset. CollectFolder and ReadWholeFile feed BuildPack, and
 * WritePackFromFolder chains them with WriteWholeFile. FindExeSizeResource walks the PE resource
 * tree to the VK_RES 201 value, which AppendPackToExecutable overwrites with the executable's own
 * length before appending the block, preview and pack.
 */
#include "tools/vkpack/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "engine/data/resource_resolver.h"
#include "program/screen_saver.h"
#include "textcodec/text_codec.h"

namespace vkpack {

namespace {

// Appends v little-endian, low byte first: 0x01020304 gives 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Same byte order as PutU32, but overwrites four bytes already in place, which is how a value
// inside the executable is patched.
void SetU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The byte that the readers turn into `length` through NameLengthTable[255 - byte].
uint8_t EncodeNameLength(uint32_t length) {
    // Inverts the readers' lookup by trying each byte value in turn, returning the first e whose
    // slot 255 - e holds length.
    for (int e = 0; e < 256; ++e)
        if (NameLengthTable[255 - e] == length) return static_cast<uint8_t>(e);
    return 0;  // unreachable: the table is a permutation
}

// Lets each error path be a single return; with a null error only false is returned.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Blocks round up: with the 1024-byte blocks the header describes, length 2500 gives two full
// blocks and one of 452 bytes, so 3. Length 0 gives no blocks, leaving the 8-byte head and
// all-zero parity.
std::vector<uint8_t> BuildRepairRecord(const uint8_t* data, uint32_t length) {
    const uint32_t blocks = length / kRepairBlockSize + (length % kRepairBlockSize ? 1 : 0);
    std::vector<uint8_t> record;
    record.reserve(8 + 2 * size_t{blocks} + kRepairBlockSize);
    PutU32(&record, kRepairBlockSize);
    PutU32(&record, blocks);
    // Zeroed so that a short last block XORs only its n bytes, as if the rest were zeros.
    uint8_t parity[kRepairBlockSize] = {};
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint8_t* block = data + size_t{b} * kRepairBlockSize;
        uint32_t n = std::min(kRepairBlockSize, length - b * kRepairBlockSize);
        uint32_t crc = Crc32(block, n);
        // Only the low 16 bits of each block's CRC-32 are kept.
        record.push_back(static_cast<uint8_t>(crc));
        record.push_back(static_cast<uint8_t>(crc >> 8));
        for (uint32_t i = 0; i < n; ++i) parity[i] ^= block[i];
    }
    record.insert(record.end(), parity, parity + kRepairBlockSize);
    return record;
}

// On failure pack is left untouched, though layout may already hold the records written so far.
bool BuildPack(const std::vector<PackInput>& files, const PackOptions& options, std::vector<uint8_t>* pack,
               std::vector<EntryLayout>* layout, std::string* error) {
    // Runs before any entry is encoded, since EncodeNameLength searches NameLengthTable.
    InitDataDecodeTables();
    // size is the input length; stored holds the bytes actually written, compressed or not.
    struct Prepared {
        std::string name;
        std::vector<uint8_t> stored;
        uint32_t size;
        uint8_t compression;
        uint8_t type;
    };
    std::vector<Prepared> entries;
    // Filled with lowered names, so "A.TXT" and "a.txt" count as the same name.
    std::set<std::string> seen;
    uint64_t directorySize = 0;
    for (const PackInput& f : files) {
        Prepared p;
        p.name = f.name;
        // Normalised before the checks, so length, zero-byte and duplicate tests apply to the form
        // that is stored.
        LowerFileNameInPlace(p.name.data());
        // 255 is the most one encoded length byte can carry.
        if (p.name.empty() || p.name.size() > 255) return Fail(error, "name empty or longer than 255 bytes: " + f.name);
        if (std::memchr(p.name.data(), 0, p.name.size())) return Fail(error, "name with a zero byte: " + f.name);
        if (!seen.insert(p.name).second) return Fail(error, "the same name twice: " + p.name);
        if (f.data.size() > UINT32_MAX) return Fail(error, "file too large: " + f.name);
        p.size = static_cast<uint32_t>(f.data.size());
        int32_t type = FileTypeFromName(p.name.c_str());
        // A negative result, an unknown type, falls back to kFileOther.
        p.type = static_cast<uint8_t>(type < 0 ? kFileOther : type);
        if (options.compress) {
            // compressBound gives the worst-case output size; the buffer is shrunk to the real
            // size n once compress2 succeeds.
            uLongf n = compressBound(p.size);
            p.stored.resize(n);
            if (compress2(p.stored.data(), &n, f.data.data(), p.size, Z_BEST_COMPRESSION) != Z_OK)
                return Fail(error, "cannot compress " + f.name);
            p.stored.resize(n);
            p.compression = 1;
        } else {
            p.stored = f.data;
            p.compression = 0;
        }
        // Summed in 64 bits because every data offset depends on the full directory size.
        directorySize += kPackRecordFixedSize + p.name.size();
        entries.push_back(std::move(p));
    }

    std::vector<uint8_t> out;
    // Header: magic, version, entry count and directory size, zero-padded to kPackHeaderSize.
    out.insert(out.end(), std::begin(kPackMagic), std::end(kPackMagic));
    PutU32(&out, static_cast<uint32_t>(options.version));
    PutU32(&out, static_cast<uint32_t>(entries.size()));
    PutU32(&out, static_cast<uint32_t>(directorySize));
    out.resize(kPackHeaderSize, 0);

    // Data begins right after the directory; each later entry starts after the previous entry's
    // data and repair record.
    uint64_t dataOffset = kPackHeaderSize + directorySize;
    std::vector<std::vector<uint8_t>> records;
    if (layout) layout->clear();
    for (const Prepared& p : entries) {
        // Without the repair option each entry gets four zero bytes, which still count toward the
        // next offset.
        std::vector<uint8_t> repair =
            options.repair ? BuildRepairRecord(p.stored.data(), static_cast<uint32_t>(p.stored.size()))
                           : std::vector<uint8_t>(4, 0);
        const uint32_t stored = static_cast<uint32_t>(p.stored.size());
        const uint32_t recordPos = static_cast<uint32_t>(out.size());
        const uint32_t length = static_cast<uint32_t>(p.name.size());
        // Record order: CRC-32 of the name, encoded length byte, name with each byte inverted,
        // type byte, then compression, size, stored size, data offset and Adler-32 of the stored
        // bytes.
        PutU32(&out, Crc32(p.name.data(), length));
        out.push_back(EncodeNameLength(length));
        for (char c : p.name) out.push_back(static_cast<uint8_t>(~c));
        out.push_back(p.type);
        // tailPos points at the compression byte, the position the layout reports for tests.
        const uint32_t tailPos = static_cast<uint32_t>(out.size());
        out.push_back(p.compression);
        PutU32(&out, p.size);
        PutU32(&out, stored);
        PutU32(&out, static_cast<uint32_t>(dataOffset));
        // Seeded with 1, zlib's initial Adler-32 value, over the stored bytes rather than the
        // original ones.
        PutU32(&out, static_cast<uint32_t>(adler32(1, p.stored.data(), stored)));
        if (layout) layout->push_back({p.name, recordPos, tailPos, static_cast<uint32_t>(dataOffset), stored, p.size, p.compression});
        dataOffset += stored + repair.size();
        // dataOffset is 64-bit, so the sum cannot wrap before this check, and every offset already
        // written fits in 32 bits.
        if (dataOffset > UINT32_MAX) return Fail(error, "the pack would pass 4 GiB");
        records.push_back(std::move(repair));
    }
    // Data follows in directory order, each entry's stored bytes then its repair record, matching
    // the offsets above.
    for (size_t i = 0; i < entries.size(); ++i) {
        out.insert(out.end(), entries[i].stored.begin(), entries[i].stored.end());
        out.insert(out.end(), records[i].begin(), records[i].end());
    }
    *pack = std::move(out);
    return true;
}

// files is cleared first and sorted last, so the pack order does not depend on the order the file
// system lists entries.
bool CollectFolder(const std::string& folder, std::vector<PackInput>* files, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) return Fail(error, "not a folder: " + folder);
    files->clear();
    // The error_code overloads end the loop on a listing error instead of throwing; ec is reported
    // after the loop.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Directories and other entries that are not regular files are skipped.
        if (!it->is_regular_file(ec)) continue;
        std::string relative = it->path().lexically_relative(root).generic_string();
        PackInput input;
        // The first name that cannot be converted fails the whole collection.
        if (!textcodec::Utf8ToCp932(relative, &input.name)) return Fail(error, "name not convertible to Shift-JIS: " + relative);
        if (!ReadWholeFile(it->path().string(), &input.data, error)) return false;
        files->push_back(std::move(input));
    }
    if (ec) return Fail(error, "cannot list " + folder + ": " + ec.message());
    // Compares the converted Shift-JIS bytes, not the UTF-8 paths.
    std::sort(files->begin(), files->end(), [](const PackInput& a, const PackInput& b) { return a.name < b.name; });
    return true;
}

// Reads 64 KiB chunks until fread returns 0; ferror then tells a read error from end of file, and
// an empty file gives an empty vector.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? true : Fail(error, "cannot read " + path);
}

// An empty vector skips fwrite but still creates the file; fclose is checked because buffered
// write errors can surface there.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot create " + path + ": " + std::strerror(errno));
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok ? true : Fail(error, "cannot write " + path);
}

// Stops at the first failing step, leaving its message in error; no output file is written unless
// the pack was built.
bool WritePackFromFolder(const std::string& folder, const std::string& packPath, const PackOptions& options,
                         std::string* error) {
    std::vector<PackInput> files;
    std::vector<uint8_t> pack;
    return CollectFolder(folder, &files, error) && BuildPack(files, options, &pack, nullptr, error) &&
           WriteWholeFile(packPath, pack, error);
}

namespace {

// Bounds-checked little-endian reads of a PE image.
struct PeView {
    // Holds a reference, so the view must not outlive the vector it reads.
    const std::vector<uint8_t>& b;
    // Tests n against size - at after at <= size, so at + n never has to be computed and cannot
    // overflow.
    bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
    // U16 and U32 do no bounds checks; callers test Has first.
    uint32_t U16(uint64_t at) const { return b[at] | (b[at + 1] << 8); }
    uint32_t U32(uint64_t at) const {
        // The top byte is widened to uint32_t before the shift by 24, keeping the shift out of the
        // int sign bit.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    }
};

struct Section {
    // Read from each 40-byte section header: virtual size at +8, virtual address at +12, raw size
    // at +16, raw offset at +20.
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// In a resource directory entry this bit marks a name key or a subdirectory target.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kSizeResourceId = 201;

}  // namespace

// Walk: e_lfanew at 0x3C, PE signature, COFF header, optional header, resource data directory,
// section table, then type, id and language levels of the resource tree, and finally the data
// entry.
bool FindExeSizeResource(const std::vector<uint8_t>& exe, uint64_t* offset, std::string* error) {
    PeView pe{exe};
    // 64 bytes covers the DOS header up to e_lfanew at 0x3C.
    if (!pe.Has(0, 64) || exe[0] != 'M' || exe[1] != 'Z') return Fail(error, "not an executable (no MZ header)");
    const uint64_t nt = pe.U32(0x3C);
    // 24 bytes: the 4-byte signature plus the 20-byte COFF header holding the section count at +6
    // and optional header size at +20.
    if (!pe.Has(nt, 24) || std::memcmp(&exe[nt], "PE\0\0", 4) != 0) return Fail(error, "no PE header");
    const uint32_t sectionCount = pe.U16(nt + 6);
    const uint32_t optionalSize = pe.U16(nt + 20);
    const uint64_t opt = nt + 24;
    if (!pe.Has(opt, optionalSize) || optionalSize < 2) return Fail(error, "truncated optional header");
    const uint32_t magic = pe.U16(opt);
    uint64_t countAt, dirs;
    // PE32 (0x10b) and PE32+ (0x20b) place NumberOfRvaAndSizes and the data directories that
    // follow it at different offsets.
    if (magic == 0x10b) countAt = opt + 92, dirs = opt + 96;
    else if (magic == 0x20b) countAt = opt + 108, dirs = opt + 112;
    else return Fail(error, "unknown optional header");
    // The resource table is data directory 2, so at least three 8-byte directories must exist
    // inside the optional header.
    if (countAt + 4 > opt + optionalSize || pe.U32(countAt) < 3 || dirs + 3 * 8 > opt + optionalSize)
        return Fail(error, "no resource directory");
    const uint32_t resourceRva = pe.U32(dirs + 2 * 8);
    if (!resourceRva) return Fail(error, "no resources");

    std::vector<Section> sections;
    // The section table starts right after the optional header, 40 bytes per section.
    const uint64_t table = opt + optionalSize;
    if (!pe.Has(table, uint64_t{sectionCount} * 40)) return Fail(error, "truncated section table");
    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint64_t s = table + uint64_t{i} * 40;
        sections.push_back({pe.U32(s + 12), pe.U32(s + 8), pe.U32(s + 20), pe.U32(s + 16)});
    }
    // File offset of `n` bytes at `rva`, inside the raw data of one section.
    auto toFile = [&](uint32_t rva, uint32_t n, uint64_t* at) {
        for (const Section& s : sections) {
            // An RVA matches if it lies inside the larger of the two sizes, but the bytes must
            // then lie in raw data: RVA 0x2010 in a section at 0x2000 with raw offset 0x400 maps
            // to file offset 0x410.
            uint64_t span = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - uint64_t{s.virtualAddress} >= span) continue;
            uint64_t inSection = rva - uint64_t{s.virtualAddress};
            if (inSection + n > s.rawSize || !pe.Has(uint64_t{s.rawOffset} + inSection, n)) return false;
            *at = s.rawOffset + inSection;
            return true;
        }
        return false;
    };
    uint64_t root;
    // root is the file offset every resource-tree offset is counted from.
    if (!toFile(resourceRva, 16, &root)) return Fail(error, "resource directory outside the file");
    const uint64_t rootEnd = exe.size();

    // One directory level: the entry whose name (or id) matches; returns its OffsetToData.
    auto findEntry = [&](uint64_t dir, const char* name, uint32_t id, uint32_t* target) {
        // A directory is 16 bytes with named and id entry counts at +12 and +14; its 8-byte
        // entries follow, named ones first.
        if (!pe.Has(dir, 16)) return false;
        const uint32_t named = pe.U16(dir + 12), ids = pe.U16(dir + 14);
        for (uint32_t i = 0; i < named + ids; ++i) {
            uint64_t e = dir + 16 + uint64_t{i} * 8;
            if (!pe.Has(e, 8)) return false;
            const uint32_t key = pe.U32(e), data = pe.U32(e + 4);
            bool match;
            // A name key points, relative to root, to a counted UTF-16 string; ASCII letters are
            // upper-cased before comparing, so "vk_res" also matches.
            if (key & kSubdirectoryBit) {
                if (!name) continue;
                uint64_t s = root + (key & ~kSubdirectoryBit);
                if (!pe.Has(s, 2)) return false;
                uint32_t length = pe.U16(s);
                match = length == std::strlen(name) && pe.Has(s + 2, uint64_t{length} * 2);
                for (uint32_t c = 0; match && c < length; ++c) {
                    uint32_t ch = pe.U16(s + 2 + 2 * c);
                    if (ch >= 'a' && ch <= 'z') ch -= 32;
                    match = ch == static_cast<uint8_t>(name[c]);
                }
            } else {
                // Id entries match only in an id search; UINT32_MAX takes the first id entry, used
                // for the language level.
                match = !name && (id == UINT32_MAX || key == id);
            }
            if (match) {
                *target = data;
                return true;
            }
        }
        return false;
    };
    uint32_t typeDir, idDir, languageEntry;
    // Type and id levels must point to subdirectories; the language level must point to a data
    // entry.
    if (!findEntry(root, "VK_RES", 0, &typeDir) || !(typeDir & kSubdirectoryBit))
        return Fail(error, "no resource of type VK_RES");
    if (!findEntry(root + (typeDir & ~kSubdirectoryBit), nullptr, kSizeResourceId, &idDir) ||
        !(idDir & kSubdirectoryBit))
        return Fail(error, "no VK_RES resource 201");
    if (!findEntry(root + (idDir & ~kSubdirectoryBit), nullptr, UINT32_MAX, &languageEntry) ||
        (languageEntry & kSubdirectoryBit))
        return Fail(error, "VK_RES 201 has no data");
    // The data entry's RVA at +0 goes through the section map, not through root.
    uint64_t dataEntry = root + languageEntry;
    if (dataEntry > rootEnd || !pe.Has(dataEntry, 16)) return Fail(error, "VK_RES 201 data entry outside the file");
    const uint32_t dataRva = pe.U32(dataEntry), dataSize = pe.U32(dataEntry + 4);
    // offset receives the file position of the first four bytes of the resource data.
    if (dataSize < 4 || !toFile(dataRva, 4, offset)) return Fail(error, "VK_RES 201 holds less than 4 bytes");
    return true;
}

// The preview and the resource are checked before exe is changed; then old appended data is
// dropped, the resource patched, and the block, preview and pack appended.
bool AppendPackToExecutable(std::vector<uint8_t>* exe, const std::vector<uint8_t>& pack, std::string* error,
                            const std::vector<uint8_t>& preview) {
    PreviewPicture picture;
    if (!preview.empty() && !ParsePreviewBitmap(preview.data(), preview.size(), &picture))
        return Fail(error, "the preview is no 24-bit uncompressed BMP whose rows lie inside it");
    uint64_t at;
    if (!FindExeSizeResource(*exe, &at, error)) return false;
    PeView pe{*exe};
    const uint32_t old = pe.U32(at);
    // Packaged before: keep the executable proper and drop what followed it.
    if (old > 4 && old < exe->size() && pe.Has(old, 4) && std::memcmp(&(*exe)[old], kAppendedMagic, 4) == 0)
        exe->resize(old);
    // Sizes are summed as size_t before the test, so the 32-bit fields written below hold them.
    if (exe->size() + kPreviewPictureOffset + preview.size() + pack.size() > UINT32_MAX)
        return Fail(error, "the packaged executable would pass 4 GiB");
    const uint32_t imageSize = static_cast<uint32_t>(exe->size());
    // The resource now names where the appended block starts, which is what the old-pack test
    // above finds on a later run.
    SetU32(exe->data() + at, imageSize);
    // Zeroed so the fields not set below stay 0.
    uint8_t block[kAppendedHeaderSize] = {};
    std::memcpy(block, kAppendedMagic, sizeof kAppendedMagic);
    // The preview follows the block, and the pack follows the preview.
    SetU32(block + 4, static_cast<uint32_t>(kPreviewPictureOffset + preview.size()));
    SetU32(block + kPreviewSizeField, static_cast<uint32_t>(preview.size()));
    exe->insert(exe->end(), block, block + sizeof block);
    exe->insert(exe->end(), preview.begin(), preview.end());
    exe->insert(exe->end(), pack.begin(), pack.end());
    return true;
}

bool PackageExecutable(const std::string& exePath, const std::string& packPath, const std::string& outPath,
                       std::string* error, const std::string& previewPath) {
    std::vector<uint8_t> exe, pack, preview;
    // The preview is read first, so a bad preview path fails before the executable and pack are
    // read; the output is written only if every step succeeds.
    if (!previewPath.empty() && !ReadWholeFile(previewPath, &preview, error)) return false;
    return ReadWholeFile(exePath, &exe, error) && ReadWholeFile(packPath, &pack, error) &&
           AppendPackToExecutable(&exe, pack, error, preview) && WriteWholeFile(outPath, exe, error);
}

}  // namespace vkpack
