// A tiny assembler of expression code for tests, fuzz seeds and benchmarks.
//
// Asm takes records separated by blanks:
//   B5 W-300 I70000 L-9 F1.5     integer and real literals (B, W, I, L, F)
//   M"text"  M'a b'              a string literal; the first byte after M is the delimiter and
//                                the record runs to its next occurrence (blanks included)
//   H1000 H`1000 H#1000          variable (with an optional prefix byte), V opens a subscript,
//   V1000 ) v1000                ')' closes it, v names a whole array
//   + - * / % = ! > < Z S A O ^ & | , R s i   the one-byte operators
// ExprCode builds the same records one by one, and also ones no compiler writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ExprCode {
public:
    ExprCode& Record(uint8_t opcode, const void* operand, size_t n) {
        bytes.push_back(opcode);
        bytes.push_back(static_cast<uint8_t>(n & 0xFF));
        bytes.push_back(static_cast<uint8_t>(n >> 8));
        const uint8_t* p = static_cast<const uint8_t*>(operand);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    template <class T>
    ExprCode& Literal(uint8_t opcode, T v) {
        return Record(opcode, &v, sizeof v);
    }
    ExprCode& B(int8_t v) { return Literal('B', v); }
    ExprCode& W(int16_t v) { return Literal('W', v); }
    ExprCode& I(int32_t v) { return Literal('I', v); }
    ExprCode& L(int64_t v) { return Literal('L', v); }
    ExprCode& F(double v) { return Literal('F', v); }
    // The operand is the delimiter, the raw bytes and the delimiter again.
    ExprCode& Str(std::string_view raw, char delimiter = '"') {
        std::string operand = delimiter + std::string(raw) + delimiter;
        return Record('M', operand.data(), operand.size());
    }
    ExprCode& Variable(uint8_t opcode, uint16_t number, char prefix = '$') {
        uint8_t operand[3] = {static_cast<uint8_t>(prefix), static_cast<uint8_t>(number & 0xFF),
                              static_cast<uint8_t>(number >> 8)};
        return Record(opcode, operand, 3);
    }
    ExprCode& H(uint16_t number, char prefix = '$') { return Variable('H', number, prefix); }
    ExprCode& V(uint16_t number, char prefix = '$') { return Variable('V', number, prefix); }
    ExprCode& Whole(uint16_t number, char prefix = '$') { return Variable('v', number, prefix); }
    ExprCode& Op(char opcode) { return Record(static_cast<uint8_t>(opcode), nullptr, 0); }
    ExprCode& Append(const ExprCode& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }

    const uint8_t* data() const { return bytes.data(); }
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
};

inline ExprCode Asm(std::string_view text) {
    ExprCode code;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        char op = text[i];
        if (op == 'M') {
            char delimiter = text.at(i + 1);
            size_t close = text.find(delimiter, i + 2);
            if (close == std::string_view::npos) throw std::invalid_argument("unclosed literal");
            code.Str(text.substr(i + 2, close - i - 2), delimiter);
            i = close + 1;
            continue;
        }
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string arg(text.substr(i + 1, end - i - 1));
        i = end;
        if (arg.empty()) {
            code.Op(op);
            continue;
        }
        switch (op) {
            case 'B': code.B(static_cast<int8_t>(std::stoll(arg))); break;
            case 'W': code.W(static_cast<int16_t>(std::stoll(arg))); break;
            case 'I': code.I(static_cast<int32_t>(std::stoll(arg))); break;
            case 'L': code.L(std::stoll(arg)); break;
            case 'F': code.F(std::strtod(arg.c_str(), nullptr)); break;
            case 'H':
            case 'V':
            case 'v': {
                char prefix = '$';
                if (arg[0] < '0' || arg[0] > '9') prefix = arg[0], arg.erase(0, 1);
                code.Variable(static_cast<uint8_t>(op), static_cast<uint16_t>(std::stoul(arg)), prefix);
                break;
            }
            default: throw std::invalid_argument("unknown record " + std::string(1, op) + arg);
        }
    }
    return code;
}
