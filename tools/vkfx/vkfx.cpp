/*
 * Compiles the effect source described in the header into a binary effect file. Parser reads the
 * lines into an EffectSource; CompileEffect turns each parameter that has a register into a
 * ShaderConstant; ConstantTable packs those into a CTAB comment; AssembleShader turns the shader's
 * assembly lines into Direct3D 9 tokens with that comment right after the version token; and
 * WriteEffect wraps parameters, technique, pass and shader tokens into the container. ByteWriter
 * is the buffer for both binary layouts, and the offsets it returns are what the records point at.
 * Parsing and assembly stop at the first error, and shader errors are mapped back onto 1-based
 * source lines.
 */
#include "tools/vkfx/vkfx.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace vkfx {
namespace {

// Values are written in the machine's order: little-endian, as Direct3D reads them.
static_assert(std::endian::native == std::endian::little);

// --- Direct3D 9 shader tokens ---------------------------------------------------------------

constexpr uint32_t kEndToken = 0x0000FFFF;
// A comment token carries, from bit 16 up, the number of dwords that follow it; ConstantTable
// builds one around the CTAB data.
constexpr uint32_t kCommentToken = 0xFFFE;
// ShaderVersion ORs the version into the low half, major in the second byte and minor in the
// lowest, e.g. 0x0300 for ps_3_0.
constexpr uint32_t kPixelShaderVersion = 0xFFFF0000;
// Set on every register token built by RegisterBits and on each dcl usage token.
constexpr uint32_t kParamBit = 0x80000000;
constexpr int kLengthShift = 24;     // instruction length, shader model 2 and later
constexpr int kWriteMaskShift = 16;
constexpr int kSwizzleShift = 16;
// Instruction passes this only to Destination, so it lands on the destination token.
constexpr uint32_t kSaturate = 1u << 20;
// Source sets this when its operand starts with '-'.
constexpr uint32_t kNegate = 1u << 24;
constexpr uint32_t kIdentitySwizzle = 0xE4;  // x, y, z, w
// Dcl ORs this into the usage token for dcl_2d.
constexpr uint32_t kSampler2d = 2u << 27;
// The usage for dcl_texcoordN, with N shifted to bit 16 of the same token.
constexpr uint32_t kUsageTexcoord = 5;

// Types above 7 do not fit the three bits at 28; RegisterBits moves their high bits to bit 11.
enum RegisterType : uint32_t { kTemp = 0, kInput = 1, kConst = 2, kTexture = 3, kColorOut = 8, kSampler = 10 };

enum Opcode : uint32_t {
    kMov = 1, kAdd = 2, kMad = 4, kMul = 5, kLrp = 18, kFrc = 19, kDcl = 31, kTexld = 66, kDef = 81,
};

// sources counts source operands only; the destination makes the operand count one more.
struct OpcodeInfo {
    const char* name;
    Opcode opcode;
    int sources;
};

// Instruction looks mnemonics up here after removing a _sat suffix; def and dcl go to their own
// parsers, since their operands are numbers and usages, not only registers.
constexpr OpcodeInfo kOpcodes[] = {
    {"mov", kMov, 1}, {"add", kAdd, 2}, {"mad", kMad, 3}, {"mul", kMul, 2},
    {"lrp", kLrp, 3}, {"frc", kFrc, 1}, {"texld", kTexld, 2},
};

// For example oC0 (type 8): 8&7 is 0 at bit 28, 8>>3 is 1 at bit 11, giving 0x80000800; s3 (type
// 10) gives 0xA0000803.
uint32_t RegisterBits(uint32_t type, uint32_t number) {
    return kParamBit | ((type & 7) << 28) | ((type >> 3) << 11) | number;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Everything from the first ';' on is dropped; a line without ';' is only trimmed, since find
// returns npos and substr keeps the whole string.
std::string StripComment(const std::string& line) { return Trim(line.substr(0, line.find(';'))); }

// An empty string yields no parts, so a missing operand list is caught by the operand count; an
// empty field between two commas is kept and fails later parsing.
std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) parts.push_back(Trim(part));
    return parts;
}

// Digits only and at most four, so the value is 0 to 9999, has no sign and cannot overflow stoul.
bool ParseNumber(const std::string& s, uint32_t* out) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *out = static_cast<uint32_t>(std::stoul(s));
    return true;
}

// strtof must consume the whole string; any trailing character makes the number bad.
bool ParseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    return end && *end == 0;
}

// "r3", "oC0", "v7", ...: the register's type and number.
bool ParseRegister(const std::string& s, uint32_t* type, uint32_t* number) {
    // A prefix must be followed by a number, so a bare "r" or "oC" fails in ParseNumber.
    static const struct {
        const char* prefix;
        RegisterType type;
    } kPrefixes[] = {{"oC", kColorOut}, {"r", kTemp}, {"v", kInput}, {"c", kConst}, {"t", kTexture}, {"s", kSampler}};
    for (const auto& p : kPrefixes) {
        const size_t n = std::strlen(p.prefix);
        if (s.compare(0, n, p.prefix) == 0 && ParseNumber(s.substr(n), number)) {
            *type = p.type;
            return true;
        }
    }
    return false;
}

// Accepts both xyzw and rgba names; -1 marks any other character.
int ComponentIndex(char c) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// For example "xz" sets bits 0 and 2, mask 5. An unknown character gives -1, which is never above
// last, so it is rejected, and an empty mask fails the final check.
bool ParseWriteMask(const std::string& s, uint32_t* mask) {
    *mask = 0;
    int last = -1;
    for (char c : s) {
        const int i = ComponentIndex(c);
        if (i <= last) return false;  // in order, each once
        *mask |= 1u << i;
        last = i;
    }
    return *mask != 0;
}

// One to four components; a shorter swizzle repeats its last component.
bool ParseSwizzle(const std::string& s, uint32_t* swizzle) {
    if (s.empty() || s.size() > 4) return false;
    *swizzle = 0;
    int i = 0;
    // Component i takes bits 2i and 2i+1: "xy" reads as x,y,y,y, i.e. 0 | 1<<2 | 1<<4 | 1<<6 =
    // 0x54, while xyzw gives 0xE4.
    for (; i < 4; ++i) {
        const int c = ComponentIndex(s[std::min<size_t>(i, s.size() - 1)]);
        if (c < 0) return false;
        *swizzle |= static_cast<uint32_t>(c) << (2 * i);
    }
    return true;
}

// Without a '.', substr(0, npos) takes the whole text as the register and the mask stays 0xF (all
// four components); modifiers come from Instruction.
bool Destination(const std::string& text, uint32_t modifiers, uint32_t* token, std::string* error) {
    const size_t dot = text.find('.');
    uint32_t type, number, mask = 0xF;
    if (!ParseRegister(text.substr(0, dot), &type, &number) ||
        (dot != std::string::npos && !ParseWriteMask(text.substr(dot + 1), &mask))) {
        *error = "bad destination \"" + text + "\"";
        return false;
    }
    *token = RegisterBits(type, number) | (mask << kWriteMaskShift) | modifiers;
    return true;
}

// The '-' is removed before the register is parsed, and a missing swizzle leaves the identity.
bool Source(const std::string& text, uint32_t* token, std::string* error) {
    const bool negate = !text.empty() && text[0] == '-';
    const std::string body = negate ? text.substr(1) : text;
    const size_t dot = body.find('.');
    uint32_t type, number, swizzle = kIdentitySwizzle;
    if (!ParseRegister(body.substr(0, dot), &type, &number) ||
        (dot != std::string::npos && !ParseSwizzle(body.substr(dot + 1), &swizzle))) {
        *error = "bad source \"" + text + "\"";
        return false;
    }
    *token = RegisterBits(type, number) | (swizzle << kSwizzleShift) | (negate ? kNegate : 0);
    return true;
}

// The instruction token carries its parameter count from bit 24: "mov r0, v0" gives 0x02000001
// followed by the two register tokens.
void Emit(std::vector<uint32_t>* tokens, uint32_t opcode, const std::vector<uint32_t>& params) {
    tokens->push_back(opcode | static_cast<uint32_t>(params.size()) << kLengthShift);
    tokens->insert(tokens->end(), params.begin(), params.end());
}

// "def c2, 0.5, 0, 0, 0"
bool Def(const std::vector<std::string>& operands, std::vector<uint32_t>* tokens, std::string* error) {
    uint32_t dst;
    if (operands.size() != 5 || !Destination(operands[0], 0, &dst, error)) {
        if (error->empty()) *error = "def takes a constant and four numbers";
        return false;
    }
    std::vector<uint32_t> params{dst};
    for (size_t i = 1; i < 5; ++i) {
        float f;
        if (!ParseFloat(operands[i], &f)) {
            *error = "bad number \"" + operands[i] + "\"";
            return false;
        }
        uint32_t bits;
        // memcpy carries the float's bits into the token unchanged without breaking aliasing
        // rules.
        std::memcpy(&bits, &f, sizeof bits);
        params.push_back(bits);
    }
    Emit(tokens, kDef, params);
    return true;
}

// "dcl t0.xy" (ps_2_0 inputs), "dcl_texcoordN v0.xy" (ps_3_0 inputs), "dcl_2d s0".
bool Dcl(const std::string& mnemonic, const std::vector<std::string>& operands, std::vector<uint32_t>* tokens,
         std::string* error) {
    // Plain "dcl" keeps only kParamBit in the usage token.
    uint32_t usage = kParamBit;
    if (mnemonic == "dcl_2d") {
        usage |= kSampler2d;
    } else if (mnemonic.compare(0, 12, "dcl_texcoord") == 0) {
        uint32_t index = 0;
        if (mnemonic.size() > 12 && !ParseNumber(mnemonic.substr(12), &index)) {
            *error = "bad declaration \"" + mnemonic + "\"";
            return false;
        }
        usage |= kUsageTexcoord | index << 16;
    } else if (mnemonic != "dcl") {
        *error = "unknown declaration \"" + mnemonic + "\"";
        return false;
    }
    uint32_t dst;
    // Same empty-error rule as Def: only a count error gets the general message.
    if (operands.size() != 1 || !Destination(operands[0], 0, &dst, error)) {
        if (error->empty()) *error = "a declaration takes one register";
        return false;
    }
    Emit(tokens, kDcl, {usage, dst});
    return true;
}

// The mnemonic runs up to the first space or tab; def and dcl are matched before _sat is removed,
// so they never take the suffix.
bool Instruction(const std::string& line, std::vector<uint32_t>* tokens, std::string* error) {
    const size_t space = line.find_first_of(" \t");
    std::string mnemonic = line.substr(0, space);
    const std::vector<std::string> operands =
        space == std::string::npos ? std::vector<std::string>{} : SplitCommas(line.substr(space + 1));
    if (mnemonic == "def") return Def(operands, tokens, error);
    if (mnemonic.compare(0, 3, "dcl") == 0) return Dcl(mnemonic, operands, tokens, error);

    uint32_t modifiers = 0;
    const std::string sat = "_sat";
    // Only a mnemonic longer than "_sat" is stripped, so "_sat" alone stays an unknown
    // instruction.
    if (mnemonic.size() > sat.size() && mnemonic.compare(mnemonic.size() - sat.size(), sat.size(), sat) == 0) {
        modifiers = kSaturate;
        mnemonic.resize(mnemonic.size() - sat.size());
    }
    for (const OpcodeInfo& op : kOpcodes) {
        if (mnemonic != op.name) continue;
        // The count is checked before any operand is parsed, so the message names the count and
        // not an operand.
        if (static_cast<int>(operands.size()) != op.sources + 1) {
            *error = mnemonic + " takes " + std::to_string(op.sources + 1) + " operands";
            return false;
        }
        // params[0] is the destination; sources follow in source order, as the instruction token
        // expects.
        std::vector<uint32_t> params(operands.size());
        if (!Destination(operands[0], modifiers, &params[0], error)) return false;
        for (size_t i = 1; i < operands.size(); ++i)
            if (!Source(operands[i], &params[i], error)) return false;
        Emit(tokens, op.opcode, params);
        return true;
    }
    *error = "unknown instruction \"" + mnemonic + "\"";
    return false;
}

// --- The constant table (D3DXSHADER_CONSTANTTABLE in a "CTAB" comment) ------------------------

enum ParameterClass : uint32_t { kScalar = 0, kVector = 1, kObject = 4 };
enum ParameterType : uint32_t { kInt = 2, kFloat = 3, kTextureType = 5, kSampler2dType = 12, kPixelShader = 15 };
enum RegisterSet : uint16_t { kFloat4Set = 2, kSamplerSet = 3 };
// These sizes match the writes in ConstantTable: the header is seven dwords (28 bytes), each
// constant record 4+8+4+4 = 20 bytes, and each type record six halves plus a dword = 16 bytes.
constexpr uint32_t kCtabHeaderSize = 28;
constexpr uint32_t kConstantInfoSize = 20;
constexpr uint32_t kTypeInfoSize = 16;
// Packed so that the bytes written little-endian read C, T, A, B.
constexpr uint32_t kFourCcCtab = 'C' | 'T' << 8 | 'A' << 16 | 'B' << 24;
const char kCreator[] = "vkfx";

// set chooses float4 or sampler registers; index is the register number from the source.
struct ShaderConstant {
    std::string name;
    RegisterSet set;
    uint16_t index;
    uint16_t columns;  // float components; 1 for a sampler
};

// Values are appended in native order; Size is the offset of the next write, which callers keep as
// pointers into the buffer.
class ByteWriter {
public:
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    void U16(uint16_t v) { Raw(&v, sizeof v); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void F32(float v) { Raw(&v, sizeof v); }
    // Overwrites bytes already written; at + 4 must not exceed Size.
    void SetU32(uint32_t at, uint32_t v) { std::memcpy(bytes_.data() + at, &v, sizeof v); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Zero bytes up to a multiple of four.
    void Pad() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Every offset is relative to the table start, just after the fourcc, and is computed before
// writing. With one constant "a" and target ps_2_0: info at 28, types at 48, name at 64, creator
// at 66, target at 71; the 78 bytes pad to 80 and the comment becomes 22 dwords.
std::vector<uint32_t> ConstantTable(const std::vector<ShaderConstant>& constants, uint32_t version,
                                    const std::string& target) {
    ByteWriter w;
    const uint32_t n = static_cast<uint32_t>(constants.size());
    const uint32_t infoAt = kCtabHeaderSize, typesAt = infoAt + n * kConstantInfoSize;
    uint32_t stringsAt = typesAt + n * kTypeInfoSize;
    std::vector<uint32_t> nameAt;
    for (const ShaderConstant& c : constants) {
        nameAt.push_back(stringsAt);
        stringsAt += static_cast<uint32_t>(c.name.size() + 1);
    }
    // sizeof counts kCreator's terminating zero, so the target starts five bytes after the
    // creator.
    const uint32_t creatorAt = stringsAt, targetAt = creatorAt + sizeof kCreator;

    w.U32(kCtabHeaderSize);
    w.U32(creatorAt);
    w.U32(version);
    w.U32(n);
    w.U32(infoAt);
    w.U32(0);  // flags
    w.U32(targetAt);
    for (uint32_t i = 0; i < n; ++i) {
        w.U32(nameAt[i]);
        w.U16(constants[i].set);
        w.U16(constants[i].index);
        w.U16(1);  // register count
        w.U16(0);
        // Each constant points at its own type record, in the same order.
        w.U32(typesAt + i * kTypeInfoSize);
        w.U32(0);  // no default value: the effect holds the defaults
    }
    for (const ShaderConstant& c : constants) {
        const bool sampler = c.set == kSamplerSet;
        // A sampler is an object of 2D sampler type; a float with one column is a scalar, any
        // wider one a vector.
        w.U16(static_cast<uint16_t>(sampler ? kObject : c.columns == 1 ? kScalar : kVector));
        w.U16(static_cast<uint16_t>(sampler ? kSampler2dType : kFloat));
        w.U16(1);          // rows
        w.U16(c.columns);  // columns
        w.U16(1);          // elements
        w.U16(0);          // struct members
        w.U32(0);
    }
    // Names are written in the order nameAt was computed, so those offsets hold.
    for (const ShaderConstant& c : constants) w.Raw(c.name.c_str(), c.name.size() + 1);
    w.Raw(kCreator, sizeof kCreator);
    w.Raw(target.c_str(), target.size() + 1);
    w.Pad();

    // Token, fourcc, then the table; Pad made Size a multiple of four, so the division is exact
    // and the length counts fourcc and table.
    std::vector<uint32_t> comment(1 + w.Size() / 4 + 1);
    comment[0] = kCommentToken | static_cast<uint32_t>(comment.size() - 1) << 16;
    comment[1] = kFourCcCtab;
    std::memcpy(&comment[2], w.Bytes().data(), w.Size());
    return comment;
}

// Only these two names are accepted; Parser checks the shader through this too.
bool ShaderVersion(const std::string& name, uint32_t* version) {
    if (name == "ps_2_0") *version = kPixelShaderVersion | 0x0200;
    else if (name == "ps_3_0") *version = kPixelShaderVersion | 0x0300;
    else return false;
    return true;
}

// --- The effect container (fx_2_0) ---------------------------------------------------------------

constexpr uint32_t kEffectTag = 0xFEFF0901;
constexpr uint32_t kNoIndex = 0xFFFFFFFF;
enum StateOperation : uint32_t {
    kStatePixelShader = 0x93, kStateTexture = 0xA4, kStateAddressU = 0xA5, kStateAddressV = 0xA6,
    kStateAddressW = 0xA7, kStateMagFilter = 0xA9, kStateMinFilter = 0xAA, kStateMipFilter = 0xAB,
};
// PutResource tags each record: shader tokens, or a texture's parameter name for a sampler state.
enum ResourceUsage : uint32_t { kUsageShaderBytes = 0, kUsageParameterName = 1 };

// value is used only by non-Texture states; texture only by the Texture state.
struct SamplerState {
    uint32_t operation;
    uint32_t value;        // a filter or address mode
    std::string texture;   // for Texture: the texture parameter it takes
};

// registerIndex stays -1 for textures, which therefore get no constant; object is assigned only in
// WriteEffect's copy.
struct Parameter {
    enum Kind { kTextureParam, kSamplerParam, kFloatParam } kind;
    std::string name;
    std::vector<float> defaults;         // floats
    std::vector<SamplerState> states;    // samplers
    int registerIndex = -1;              // in the shader's constant table
    uint32_t object = 0;                 // textures: their object
};

// shaderLine is the 1-based file line of the first shader line; shader keeps every line up to
// "end", blank ones included.
struct EffectSource {
    std::vector<Parameter> parameters;
    std::string technique, pass, shaderVersion;
    std::vector<std::string> shader;
    int shaderLine = 0;
};

// Values are found by name alone, whatever the state; filter and address names share the numbers 1
// to 3.
bool StateValue(const std::string& name, uint32_t* value) {
    static const std::map<std::string, uint32_t> kValues = {
        {"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3},
        {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4},
    };
    const auto it = kValues.find(name);
    if (it == kValues.end()) return false;
    *value = it->second;
    return true;
}

bool StateOperationByName(const std::string& name, uint32_t* op) {
    static const std::map<std::string, uint32_t> kStates = {
        {"Texture", kStateTexture},     {"AddressU", kStateAddressU},   {"AddressV", kStateAddressV},
        {"AddressW", kStateAddressW},   {"MagFilter", kStateMagFilter}, {"MinFilter", kStateMinFilter},
        {"MipFilter", kStateMipFilter},
    };
    const auto it = kStates.find(name);
    if (it == kStates.end()) return false;
    *op = it->second;
    return true;
}

// A letter or '_' first, then letters, digits and '_'.
bool IsName(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The source is split into lines once. line_ is a shared cursor: the sampler and pixelshader
// handlers move it through their own lines up to "end", and Parse's loop then steps past that
// "end". error_ holds the first failure.
class Parser {
public:
    explicit Parser(const std::string& source) {
        std::stringstream in(source);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
    }

    bool Parse(EffectSource* fx, std::string* error) {
        for (line_ = 0; line_ < lines_.size(); ++line_) {
            const std::string text = StripComment(lines_[line_]);
            if (text.empty()) continue;
            std::stringstream words(text);
            std::string keyword, name;
            // name stays empty if the line has only its keyword; the handlers then reject it.
            words >> keyword >> name;
            std::string rest;
            std::getline(words, rest);
            rest = Trim(rest);
            bool ok;
            if (keyword == "texture") ok = Texture(name, rest, fx);
            else if (keyword == "sampler") ok = Sampler(name, rest, fx);
            else if (keyword.size() == 6 && keyword.compare(0, 5, "float") == 0) ok = Float(keyword, name, rest, fx);
            else if (keyword == "technique") ok = Once(&fx->technique, name, rest);
            else if (keyword == "pass") ok = Once(&fx->pass, name, rest);
            else if (keyword == "pixelshader") ok = Shader(name, rest, fx);
            else ok = Fail("unknown statement \"" + keyword + "\"");
            // Parsing stops at the first failing statement, keeping its message.
            if (!ok) break;
        }
        if (error_.empty() && (fx->technique.empty() || fx->pass.empty() || fx->shaderVersion.empty()))
            Fail("an effect needs a technique, a pass and a pixel shader");
        // Runs after every statement is read, so a sampler may name a texture declared below it.
        if (error_.empty()) CheckTextures(fx);
        *error = error_;
        return error_.empty();
    }

private:
    // line_ is 0-based, hence +1; returning false lets handlers write return Fail(...).
    bool Fail(const std::string& message) {
        error_ = "line " + std::to_string(line_ + 1) + ": " + message;
        return false;
    }

    // Names are unique across textures, samplers and floats together.
    bool NewName(const std::string& name, const EffectSource& fx) {
        if (!IsName(name)) return Fail("bad name \"" + name + "\"");
        for (const Parameter& p : fx.parameters)
            if (p.name == name) return Fail("\"" + name + "\" named twice");
        return true;
    }

    // Serves both technique and pass: anything after the name, or a second one, fails.
    bool Once(std::string* slot, const std::string& name, const std::string& rest) {
        if (!IsName(name) || !rest.empty()) return Fail("bad name \"" + name + rest + "\"");
        if (!slot->empty()) return Fail("only one technique with one pass");
        *slot = name;
        return true;
    }

    // The register letter, then a number from 0 to 31.
    bool Register(const std::string& text, char kind, int* index) {
        uint32_t n;
        if (text.size() < 2 || text[0] != kind || !ParseNumber(text.substr(1), &n) || n > 31)
            return Fail(std::string("expected a register ") + kind + "N, not \"" + text + "\"");
        *index = static_cast<int>(n);
        return true;
    }

    bool Texture(const std::string& name, const std::string& rest, EffectSource* fx) {
        if (!NewName(name, *fx)) return false;
        if (!rest.empty()) return Fail("a texture takes only its name");
        fx->parameters.push_back({Parameter::kTextureParam, name, {}, {}, -1, 0});
        return true;
    }

    bool Sampler(const std::string& name, const std::string& rest, EffectSource* fx) {
        if (!NewName(name, *fx)) return false;
        Parameter p{Parameter::kSamplerParam, name, {}, {}, -1, 0};
        // The register sits on the sampler line itself; states follow, one per line, until "end".
        if (!Register(rest, 's', &p.registerIndex)) return false;
        for (++line_; line_ < lines_.size(); ++line_) {
            const std::string text = StripComment(lines_[line_]);
            if (text.empty()) continue;
            if (text == "end") {
                fx->parameters.push_back(p);
                return true;
            }
            const size_t eq = text.find('=');
            SamplerState s{0, 0, {}};
            const std::string state = Trim(text.substr(0, eq)), value = eq == std::string::npos ? "" : Trim(text.substr(eq + 1));
            if (eq == std::string::npos || !StateOperationByName(state, &s.operation))
                return Fail("bad sampler state \"" + text + "\"");
            // The texture name is only checked to be a name here; CheckTextures checks that it
            // names a texture.
            if (s.operation == kStateTexture) {
                if (!IsName(value)) return Fail("bad texture \"" + value + "\"");
                s.texture = value;
            } else if (!StateValue(value, &s.value)) {
                return Fail("bad value \"" + value + "\"");
            }
            p.states.push_back(s);
        }
        // The file ended before the sampler's "end".
        return Fail("sampler \"" + name + "\" has no end");
    }

    bool Float(const std::string& keyword, const std::string& name, const std::string& rest, EffectSource* fx) {
        // "float3 tint c0 = 1, 0.5, 0" gives 3 columns, register 0 and three defaults.
        const int columns = keyword[5] - '0';
        if (columns < 1 || columns > 4) return Fail("unknown statement \"" + keyword + "\"");
        if (!NewName(name, *fx)) return false;
        Parameter p{Parameter::kFloatParam, name, {}, {}, -1, 0};
        const size_t eq = rest.find('=');
        if (eq == std::string::npos) return Fail("\"" + name + "\" needs a register and a default value");
        // The text before '=' is the register, the rest the comma list of defaults.
        if (!Register(Trim(rest.substr(0, eq)), 'c', &p.registerIndex)) return false;
        for (const std::string& v : SplitCommas(rest.substr(eq + 1))) {
            float f;
            if (!ParseFloat(v, &f)) return Fail("bad number \"" + v + "\"");
            p.defaults.push_back(f);
        }
        if (static_cast<int>(p.defaults.size()) != columns)
            return Fail("\"" + name + "\" needs " + std::to_string(columns) + " default values");
        fx->parameters.push_back(p);
        return true;
    }

    bool Shader(const std::string& version, const std::string& rest, EffectSource* fx) {
        uint32_t token;
        if (!ShaderVersion(version, &token) || !rest.empty()) return Fail("pixel shader ps_2_0 or ps_3_0");
        if (!fx->shaderVersion.empty()) return Fail("only one pixel shader");
        fx->shaderVersion = version;
        fx->shaderLine = static_cast<int>(line_) + 2;
        for (++line_; line_ < lines_.size(); ++line_) {
            const std::string text = StripComment(lines_[line_]);
            // Matched after comment stripping, so "end ; done" also ends the shader.
            if (text == "end") return true;
            fx->shader.push_back(text);  // empty lines too, so that errors name their line
        }
        return Fail("the pixel shader has no end");
    }

    // Sets error_ without a line prefix and stops at the first texture name that names no texture
    // parameter.
    void CheckTextures(EffectSource* fx) {
        for (const Parameter& p : fx->parameters)
            for (const SamplerState& s : p.states) {
                if (s.operation != kStateTexture) continue;
                bool found = false;
                for (const Parameter& t : fx->parameters) found |= t.kind == Parameter::kTextureParam && t.name == s.texture;
                if (!found) {
                    error_ = "sampler \"" + p.name + "\" takes \"" + s.texture + "\", which is no texture";
                    return;
                }
            }
    }

    std::vector<std::string> lines_;
    size_t line_ = 0;
    std::string error_;
};

// Names are a length (with the terminating zero) and the characters, padded to four bytes.
uint32_t PutName(ByteWriter* w, const std::string& name) {
    const uint32_t at = w->Size();
    w->U32(static_cast<uint32_t>(name.size() + 1));
    w->Raw(name.c_str(), name.size() + 1);
    w->Pad();
    return at;
}

// A type: type, class, name, semantic (none), elements (none), and rows and columns of numbers.
uint32_t PutType(ByteWriter* w, uint32_t type, uint32_t cls, uint32_t nameAt, uint32_t columns) {
    const uint32_t at = w->Size();
    w->U32(type);
    w->U32(cls);
    w->U32(nameAt);
    w->U32(0);
    w->U32(0);
    // Object types end after the five fields; a vector then writes its column count and 1, a
    // scalar 1 and 1.
    if (cls == kVector) {
        w->U32(columns);
        w->U32(1);
    } else if (cls == kScalar) {
        w->U32(1);
        w->U32(1);
    }
    return at;
}

// size is the unpadded length; Pad aligns the next record to four bytes.
void PutResource(ByteWriter* w, uint32_t technique, uint32_t index, uint32_t state, uint32_t usage, const void* data,
                 uint32_t size) {
    w->U32(technique);
    w->U32(index);
    w->U32(kNoIndex);  // no array element
    w->U32(state);
    w->U32(usage);
    w->U32(size);
    w->Raw(data, size);
    w->Pad();
}

// Builds two blocks: data holds names, types and values, which the body's records address by
// offset into data; the body holds counts, parameter, technique and pass records, and the
// resources.
std::vector<uint8_t> WriteEffect(const EffectSource& fx, const std::vector<uint32_t>& shader) {
    // Objects: 0 unused; each texture parameter, each sampler's Texture state and the shader one.
    uint32_t objects = 1;
    // A copy, so object numbers can be stored without changing fx.
    std::vector<Parameter> params = fx.parameters;
    for (Parameter& p : params)
        if (p.kind == Parameter::kTextureParam) p.object = objects++;

    ByteWriter data;
    data.U32(0);  // offset 0 names nothing
    // Offsets into data of a parameter's (or a state's) type and value.
    struct Placed {
        uint32_t type, value;
    };
    std::vector<Placed> placed;
    // The parameter and state indexes that receive the texture name at load time.
    struct TextureReference {
        uint32_t parameter, state;
        std::string texture;
    };
    std::vector<TextureReference> references;
    for (uint32_t i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        const uint32_t nameAt = PutName(&data, p.name);
        Placed at{};
        if (p.kind == Parameter::kTextureParam) {
            at.type = PutType(&data, kTextureType, kObject, nameAt, 0);
            at.value = data.Size();
            data.U32(p.object);
        } else if (p.kind == Parameter::kFloatParam) {
            at.type = PutType(&data, kFloat, p.defaults.size() == 1 ? kScalar : kVector, nameAt,
                              static_cast<uint32_t>(p.defaults.size()));
            at.value = data.Size();
            for (float f : p.defaults) data.F32(f);
        } else {
            at.type = PutType(&data, kSampler2dType, kObject, nameAt, 0);
            // Each state's type and value are written before the state list, so the list can hold
            // their offsets.
            std::vector<Placed> states;
            for (uint32_t s = 0; s < p.states.size(); ++s) {
                const SamplerState& st = p.states[s];
                Placed sp{};
                if (st.operation == kStateTexture) {
                    sp.type = PutType(&data, kTextureType, kObject, 0, 0);
                    sp.value = data.Size();
                    // Each Texture state takes the next free object number, after those of all
                    // texture parameters.
                    data.U32(objects);
                    references.push_back({i, s, st.texture});
                    ++objects;
                } else {
                    sp.type = PutType(&data, kInt, kScalar, 0, 1);
                    sp.value = data.Size();
                    data.U32(st.value);
                }
                states.push_back(sp);
            }
            // The sampler's value is its state count, then four dwords per state.
            at.value = data.Size();
            data.U32(static_cast<uint32_t>(p.states.size()));
            for (uint32_t s = 0; s < p.states.size(); ++s) {
                data.U32(p.states[s].operation);
                data.U32(0);
                data.U32(states[s].type);
                data.U32(states[s].value);
            }
        }
        placed.push_back(at);
    }
    const uint32_t techniqueAt = PutName(&data, fx.technique);
    const uint32_t passAt = PutName(&data, fx.pass);
    const uint32_t shaderType = PutType(&data, kPixelShader, kObject, 0, 0);
    const uint32_t shaderValue = data.Size();
    // The shader takes the last object number. With two textures and one Texture state: textures 1
    // and 2, the state 3, the shader 4, and objects ends at 5.
    const uint32_t shaderObject = objects++;
    data.U32(shaderObject);

    ByteWriter body;
    body.U32(static_cast<uint32_t>(params.size()));
    body.U32(1);  // techniques
    body.U32(0);
    // This count includes the unused object 0.
    body.U32(objects);
    // Records follow parameter order, so the parameter index in each texture reference matches.
    for (const Placed& p : placed) {
        body.U32(p.type);
        body.U32(p.value);
        body.U32(0);  // flags
        body.U32(0);  // annotations
    }
    body.U32(techniqueAt);
    body.U32(0);  // annotations
    body.U32(1);  // passes
    body.U32(passAt);
    body.U32(0);  // annotations
    // The single pass has one state, which binds the pixel shader through its type and value.
    body.U32(1);  // states
    body.U32(kStatePixelShader);
    body.U32(0);
    body.U32(shaderType);
    body.U32(shaderValue);
    body.U32(0);  // strings
    // One resource per sampler Texture state, plus the shader's.
    body.U32(static_cast<uint32_t>(references.size() + 1));
    for (const TextureReference& r : references)
        PutResource(&body, kNoIndex, r.parameter, r.state, kUsageParameterName, r.texture.c_str(),
                    static_cast<uint32_t>(r.texture.size() + 1));
    // Four bytes per shader token.
    PutResource(&body, 0, 0, 0, kUsageShaderBytes, shader.data(), static_cast<uint32_t>(shader.size() * 4));

    ByteWriter file;
    file.U32(kEffectTag);
    // The data size comes first, so the body can be found right after the data.
    file.U32(data.Size());
    file.Raw(data.Bytes().data(), data.Size());
    file.Raw(body.Bytes().data(), body.Size());
    return file.Bytes();
}

}  // namespace

// assign drops any earlier contents of tokens; the constant table goes right after the version
// token. i counts blank lines too, so error numbers match source lines.
bool AssembleShader(const std::string& version, const std::vector<std::string>& lines,
                    const std::vector<uint32_t>& constants, std::vector<uint32_t>* tokens, std::string* error) {
    uint32_t versionToken;
    if (!ShaderVersion(version, &versionToken)) {
        *error = "unknown shader version \"" + version + "\"";
        return false;
    }
    tokens->assign(1, versionToken);
    tokens->insert(tokens->end(), constants.begin(), constants.end());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = StripComment(lines[i]);
        if (text.empty()) continue;
        // A fresh empty message for each line, as Def and Dcl expect.
        std::string message;
        if (!Instruction(text, tokens, &message)) {
            *error = "shader line " + std::to_string(i + 1) + ": " + message;
            return false;
        }
    }
    // Ends the token stream.
    tokens->push_back(kEndToken);
    return true;
}

bool CompileEffect(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
    EffectSource fx;
    if (!Parser(source).Parse(&fx, error)) return false;
    uint32_t version;
    // The result is not checked: Parse succeeds only after Shader accepted this version.
    ShaderVersion(fx.shaderVersion, &version);
    std::vector<ShaderConstant> constants;
    for (const Parameter& p : fx.parameters) {
        // Only samplers and floats have a register; each becomes one constant, floats with as many
        // columns as they have defaults.
        if (p.registerIndex < 0) continue;
        const bool sampler = p.kind == Parameter::kSamplerParam;
        constants.push_back({p.name, sampler ? kSamplerSet : kFloat4Set, static_cast<uint16_t>(p.registerIndex),
                             static_cast<uint16_t>(sampler ? 1 : p.defaults.size())});
    }
    std::vector<uint32_t> shader;
    std::string message;
    if (!AssembleShader(fx.shaderVersion, fx.shader, ConstantTable(constants, version, fx.shaderVersion), &shader,
                        &message)) {
        // "shader line N" counts from the first line after "pixelshader".
        const size_t n = message.find(':');
        const int line = std::atoi(message.c_str() + std::strlen("shader line "));
        *error = "line " + std::to_string(fx.shaderLine + line - 1) + message.substr(n);
        return false;
    }
    *out = WriteEffect(fx, shader);
    return true;
}

}  // namespace vkfx
