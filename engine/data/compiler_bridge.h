// Development runs: the external compiler hands the compiled files over through shared memory.
#pragma once

#include <cstdint>

// One file received from the compiler; the pointers refer into the engine's copy of the block.
struct CompilerMemoryFile {
    char* name;
    uint32_t size;
    uint8_t* data;
};

extern CompilerMemoryFile** g_CompilerFiles;
extern uint32_t g_CompilerFileCount;

constexpr char kCompilerPath[] = "system\\VKCom\\VKCom.exe";
constexpr char kCompilerCommandLine[] = "system\\VKCom\\VKCom.exe vk";
constexpr char kHandshakeMappingName[] = "VELKORCompilerFileMapObject";
constexpr char kFileBlockMappingName[] = "VELKORCompilerFileMapObject2";
extern const char kCompilerLinkFailedText[];
extern const char kCompilerStartFailedText[];

// The 512-byte handshake block, little-endian.
constexpr uint32_t kHandshakeSize = 512;
constexpr uint32_t kHandshakeReady = 0;       // u32, compiler: fileCount and blockSize are set
constexpr uint32_t kHandshakeAck = 4;         // u32, engine: the file block exists
constexpr uint32_t kHandshakeResult = 12;     // u8, compiler: 1 when the compilation succeeded
constexpr uint32_t kHandshakeFileCount = 16;  // u32, compiler
constexpr uint32_t kHandshakeBlockSize = 20;  // u32, compiler; 0 means 16
constexpr uint32_t kHandshakeVersion = 128;   // u32, engine: kDataVersion
constexpr uint32_t kHandshakeFolder = 132;    // char[380]: the game folder, then the project folder
constexpr uint32_t kHandshakeFolderSize = 380;

// 0 the project folder is current; 1 no compiler, it failed or could not start; -1 the shared
// memory could not be set up.
int32_t RunScriptCompiler();

// The part of RunScriptCompiler that starts the compiler and talks to it; one per host.
int32_t LaunchScriptCompiler();
// Fills the engine's half of a zeroed handshake.
void PrepareCompilerHandshake(uint8_t* handshake);
// Takes over what the finished compiler left: the files of `block` and, from the handshake,
// the result and the project folder (into g_ProjectFolder). 0 the compilation succeeded, 1 it
// failed, -1 the handshake's folder is not a usable path.
int32_t AcceptCompilerOutput(const uint8_t* handshake, const uint8_t* block, uint32_t blockSize);
// Drops the received files (they otherwise live for the whole run).
void ReleaseCompilerFiles();
