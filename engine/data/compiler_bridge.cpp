/*
 * Receives what the external compiler produced. PrepareCompilerHandshake fills the engine's half
 * of the handshake. Once the compiler is done, AcceptCompilerOutput drops any earlier files,
 * copies the file block, indexes its records, and then reads the result and the project folder.
 * The files live in one malloc'ed copy of the block, with two arrays pointing into it, and
 * ReleaseCompilerFiles frees all three together. kCompilerFileSource puts these files into the
 * data file chain.
 */
#include "engine/data/compiler_bridge.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/run_state.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"

CompilerMemoryFile** g_CompilerFiles;
uint32_t g_CompilerFileCount;

const char kCompilerLinkFailedText[] = "VELKORコンパイラとデータ通信が出来ませんでした。";
const char kCompilerStartFailedText[] = "VELKORコンパイラを起動できませんでした。";

namespace {

uint8_t* s_BlockCopy;
CompilerMemoryFile* s_Records;

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more is
    // never shifted into an int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Walks the records of the engine's copy of the block. The compiler is another program: every
// length is checked against the block, and a record that does not fit ends the walk.
void TakeFiles(const uint8_t* block, uint32_t blockSize, uint32_t fileCount) {
    // A record takes at least 9 bytes (two lengths and a name's NUL).
    uint32_t most = blockSize / 9;
    // Bounds the arrays by what the block could hold: a 100-byte block with fileCount 50 gives at
    // most 11 records.
    uint32_t capacity = fileCount < most ? fileCount : most;
    if (!capacity) return;
    s_BlockCopy = static_cast<uint8_t*>(std::malloc(blockSize));
    s_Records = static_cast<CompilerMemoryFile*>(std::calloc(capacity, sizeof(CompilerMemoryFile)));
    g_CompilerFiles = static_cast<CompilerMemoryFile**>(std::calloc(capacity, sizeof(CompilerMemoryFile*)));
    // ReleaseCompilerFiles frees whichever allocations succeeded and leaves the count at 0.
    if (!s_BlockCopy || !s_Records || !g_CompilerFiles) {
        ReleaseCompilerFiles();
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return;
    }
    std::memcpy(s_BlockCopy, block, blockSize);
    uint8_t* copy = s_BlockCopy;
    uint32_t pos = 0, count = 0;
    while (count < capacity) {
        // pos never passes blockSize, so this subtraction cannot wrap.
        if (blockSize - pos < 4) break;
        uint32_t nameLength = Le32(copy + pos);
        pos += 4;
        // A name must be non-empty, fit the block and end in NUL, so that it can be used as a C
        // string in place.
        if (nameLength == 0 || nameLength > blockSize - pos || copy[pos + nameLength - 1] != 0) break;
        char* name = reinterpret_cast<char*>(copy + pos);
        pos += nameLength;
        if (blockSize - pos < 4) break;
        uint32_t size = Le32(copy + pos);
        pos += 4;
        if (size > blockSize - pos) break;
        CompilerMemoryFile* f = &s_Records[count];
        f->name = name;
        f->size = size;
        f->data = copy + pos;
        g_CompilerFiles[count++] = f;
        pos += size;
    }
    // This can be fewer than fileCount when a record did not fit.
    g_CompilerFileCount = count;
}

}  // namespace

void ReleaseCompilerFiles() {
    std::free(g_CompilerFiles);
    std::free(s_Records);
    std::free(s_BlockCopy);
    g_CompilerFiles = nullptr;
    s_Records = nullptr;
    s_BlockCopy = nullptr;
    g_CompilerFileCount = 0;
}

void PrepareCompilerHandshake(uint8_t* handshake) {
    PutLe32(handshake + kHandshakeVersion, kDataVersion);
    // Stops at 379 bytes, so the NUL still falls inside the folder field.
    size_t n = strnlen(g_DataRoot, kHandshakeFolderSize - 1);
    std::memcpy(handshake + kHandshakeFolder, g_DataRoot, n);
    handshake[kHandshakeFolder + n] = 0;
}

int32_t AcceptCompilerOutput(const uint8_t* handshake, const uint8_t* block, uint32_t blockSize) {
    // Releasing first means repeated runs do not pile up earlier files.
    ReleaseCompilerFiles();
    uint32_t fileCount = Le32(handshake + kHandshakeFileCount);
    // Files are taken before the result is looked at, so they stay available after a failed
    // compilation.
    if (fileCount && blockSize) TakeFiles(block, blockSize, fileCount);
    if (handshake[kHandshakeResult] != 1) return 1;
    const char* folder = reinterpret_cast<const char*>(handshake + kHandshakeFolder);
    size_t length = strnlen(folder, kHandshakeFolderSize);
    // A length equal to the field size means there is no NUL in the field. The folder must also
    // fit g_ProjectFolder together with its NUL.
    if (length == kHandshakeFolderSize || length == 0 || length >= static_cast<size_t>(kHostPathSize)) return -1;
    std::memcpy(g_ProjectFolder, folder, length + 1);
    return 0;
}

int32_t RunScriptCompiler() {
    FILE* f = g_Host->OpenFile(kCompilerPath, "rb");
    if (!f) {
        // No compiler beside the engine: a player's copy started without its packs. The
        // libraries' licence notice is what such a start shows.
        g_DebugWindowTitle = "License Information";
        ReportErrorNoArgs(kErrLicenceNotice, 1);
        return 1;
    }
    // The file is opened only to see that it exists.
    std::fclose(f);
    return LaunchScriptCompiler();
}

int32_t FindInCompilerFiles(ResourceSource* source, const char* name) {
    for (uint32_t i = 0; i < g_CompilerFileCount; ++i) {
        // With duplicate names, the first match wins.
        if (CompareNoCase(name, g_CompilerFiles[i]->name) != 0) continue;
        source->kind = kSourceCompilerFile;
        source->compilerFileIndex = i;
        return kSourceCompilerFile;
    }
    return 0;
}

namespace {

int32_t LoadCompilerFile(ResourceSource* source, const char* name) {
    // An index recorded before the files were released or replaced may no longer exist.
    if (source->compilerFileIndex >= g_CompilerFileCount) return -3;
    const CompilerMemoryFile* f = g_CompilerFiles[source->compilerFileIndex];
    return CopyFromMemory(source, name, f->data, f->size);
}

}  // namespace

const DataSource kCompilerFileSource = {
    kSourceCompilerFile, [](ResourceSource* s, const char* name, uint8_t) { return FindInCompilerFiles(s, name); },
    LoadCompilerFile, ReleaseCompilerFiles};
