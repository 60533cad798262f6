// Infix expressions to the engine's postfix expression code.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/sjis.h"
#include "vkc/src/internal.h"

namespace vkc::detail {

namespace {

// Bytes from 0x80 upward count as identifier starts, so names written in double-byte Shift-JIS
// characters lex as identifiers.
bool IsIdentStart(uint8_t c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool IsIdentChar(uint8_t c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Returns -1 for a byte that is not a hex digit, so callers test the result with >= 0.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Tokenize takes the first entry that matches, so each two-byte operator must come before its
// one-byte prefix. Were "=" listed before "==", "a == b" would lex as two "=" tokens.
const char* const kOperators[] = {"||", "&&", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=", "|=",
                                  "^=", "+",  "-",  "*",  "/",  "%",  "<",  ">",  "=",  "!",  "~",  "&",  "|",
                                  "^",  "(",  ")",  "[",  "]",  ",",  ":",  "#",  "@",  "{",  "}"};

// Advances *i past one number. "0x" takes 1 to 16 hex digits and marks the token hex, which later
// lets Primary accept values above INT64_MAX as their two's-complement bits. Otherwise it reads
// decimal digits, an optional fraction and an optional exponent. For example, "1.5e3" gives the
// real 1500 and "42" the integer 42.
bool LexNumber(const std::string& s, size_t* i, Token* t, std::string* error) {
    size_t start = *i;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t n = s.size();
    if (p[*i] == '0' && *i + 1 < n && (p[*i + 1] == 'x' || p[*i + 1] == 'X')) {
        *i += 2;
        uint64_t v = 0;
        int digits = 0;
        while (*i < n && HexValue(p[*i]) >= 0) {
            v = v << 4 | static_cast<uint64_t>(HexValue(p[(*i)++]));
            ++digits;
        }
        if (digits == 0 || digits > 16) {
            *error = "hexadecimal number needs 1 to 16 digits";
            return false;
        }
        t->kind = Token::kInt;
        t->i = v;
        t->hex = true;
        return true;
    }
    bool real = false;
    while (*i < n && IsDigit(p[*i])) ++*i;
    // A dot counts as a fraction only when a digit follows it, so "1." stops before the dot and
    // leaves it for the operator table.
    if (*i < n && p[*i] == '.' && *i + 1 < n && IsDigit(p[*i + 1])) {
        real = true;
        ++*i;
        while (*i < n && IsDigit(p[*i])) ++*i;
    }
    // The exponent is taken only if digits follow the sign. In "2e+", *i stays on the 'e', which
    // then lexes as the start of an identifier.
    if (*i < n && (p[*i] == 'e' || p[*i] == 'E')) {
        size_t j = *i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        if (j < n && IsDigit(p[j])) {
            real = true;
            *i = j;
            while (*i < n && IsDigit(p[*i])) ++*i;
        }
    }
    // Decimal text without a fraction or exponent falls through to the integer path below.
    std::string text = s.substr(start, *i - start);
    if (real) {
        t->kind = Token::kReal;
        t->d = std::strtod(text.c_str(), nullptr);
        return true;
    }
    uint64_t v;
    // 2^63 is allowed so that the most negative integer can be written.
    if (!ParseUnsigned(text, uint64_t{1} << 63, &v)) {
        *error = "integer out of range: " + text;
        return false;
    }
    t->kind = Token::kInt;
    t->i = v;
    return true;
}

// Accepts ' or " as the opening quote, and only the same byte closes the text. It advances *i past
// the closing quote and stores the unescaped bytes. Supported escapes are \n, \t, \\, \", \' and
// \x followed by exactly two hex digits; any other escape is an error.
bool LexString(const std::string& s, size_t* i, Token* t, std::string* error) {
    char quote = s[*i];
    ++*i;
    std::string out;
    while (*i < s.size() && s[*i] != quote) {
        // A Shift-JIS lead byte is copied together with its trail byte, so a trail byte that
        // equals a backslash or quote is not treated as one.
        if (IsSjisLeadByte(static_cast<uint8_t>(s[*i])) && *i + 1 < s.size()) {
            out += s.substr(*i, 2);
            *i += 2;
            continue;
        }
        if (s[*i] != '\\') {
            out += s[(*i)++];
            continue;
        }
        // A backslash as the last byte ends the loop, and the check below then reports a missing
        // closing quote.
        if (*i + 1 >= s.size()) break;
        char e = s[*i + 1];
        *i += 2;
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == '\\' || e == '"' || e == '\'') out += e;
        else if (e == 'x' && *i + 1 < s.size() && HexValue(static_cast<uint8_t>(s[*i])) >= 0 &&
                 HexValue(static_cast<uint8_t>(s[*i + 1])) >= 0) {
            // The two hex digits form one byte: \x41 gives 4*16+1 = 65.
            out += static_cast<char>(HexValue(static_cast<uint8_t>(s[*i])) * 16 + HexValue(static_cast<uint8_t>(s[*i + 1])));
            *i += 2;
        } else {
            *error = std::string("unknown escape \\") + e;
            return false;
        }
    }
    if (*i >= s.size()) {
        *error = "string without its closing quote";
        return false;
    }
    ++*i;
    t->kind = Token::kString;
    t->text = out;
    return true;
}

}  // namespace

// Appends tokens from `start` until the end of the line or a ';'. It always finishes with one
// extra token of the default kind, whose pos marks where the expression ended. The parser relies
// on that final token when it reads one or two tokens ahead. On failure it returns false with a
// message in *error, and the tokens already appended stay in *out.
bool Tokenize(const std::string& s, size_t start, std::vector<Token>* out, std::string* error) {
    size_t i = start;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        Token t;
        t.pos = i;
        if (i >= s.size() || s[i] == ';') {
            out->push_back(t);
            return true;
        }
        uint8_t c = static_cast<uint8_t>(s[i]);
        // ".5" starts a number, but a lone "." reaches the operator table, has no match and is
        // reported as unexpected.
        if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(static_cast<uint8_t>(s[i + 1])))) {
            if (!LexNumber(s, &i, &t, error)) return false;
        } else if (c == '"' || c == '\'') {
            if (!LexString(s, &i, &t, error)) return false;
        } else if (IsIdentStart(c)) {
            size_t j = i;
            while (j < s.size() && IsIdentChar(static_cast<uint8_t>(s[j])))
                j += IsSjisLeadByte(static_cast<uint8_t>(s[j])) && j + 1 < s.size() ? 2 : 1;
            t.kind = Token::kIdent;
            t.text = s.substr(i, j - i);
            i = j;
        } else {
            const char* op = nullptr;
            for (const char* o : kOperators)
                if (s.compare(i, std::strlen(o), o) == 0) {
                    op = o;
                    break;
                }
            if (!op) {
                *error = std::string("unexpected character '") + s[i] + "'";
                return false;
            }
            t.kind = Token::kOp;
            t.text = op;
            i += std::strlen(op);
        }
        out->push_back(t);
    }
}

// An int(...) or real(...) annotation wins, giving 1 or 2. Otherwise a text gives 3, or 4 if a
// real appears anywhere inside it. A number gives 2 if any real appears, else 1. For example, "n +
// 1.5" with an integer n gives 2.
uint8_t Expr::ExprType() const {
    if (annotation) return static_cast<uint8_t>(annotation);
    if (type == Type::kStr) return containsReal ? 4 : 3;
    return containsReal || type == Type::kReal ? 2 : 1;
}

namespace {

// Writes one record: opcode, operand length low byte then high byte, and the operand. With no
// operand it writes three bytes, op 0 0. This is the layout DescribeExpression reads back.
void Emit(std::vector<uint8_t>* code, char op, const void* operand = nullptr, uint16_t length = 0) {
    code->push_back(static_cast<uint8_t>(op));
    code->push_back(static_cast<uint8_t>(length));
    code->push_back(static_cast<uint8_t>(length >> 8));
    const uint8_t* p = static_cast<const uint8_t*>(operand);
    code->insert(code->end(), p, p + length);
}

void EmitVariable(std::vector<uint8_t>* code, char op, const Variable& v) {
    // The operand is the variable's prefix byte followed by its 16-bit number, low byte first.
    uint8_t operand[3] = {v.prefix, static_cast<uint8_t>(v.number), static_cast<uint8_t>(v.number >> 8)};
    Emit(code, op, operand, 3);
}

// Stores the low `bytes` bytes of `bits`, least significant first; `bytes` must not exceed 8.
void EmitLittleEndian(std::vector<uint8_t>* code, char op, uint64_t bits, uint16_t bytes) {
    uint8_t operand[8];
    for (int k = 0; k < bytes; ++k) operand[k] = static_cast<uint8_t>(bits >> (8 * k));
    Emit(code, op, operand, bytes);
}

// The double's raw bit pattern becomes an 8-byte 'F' operand.
void EmitReal(std::vector<uint8_t>* code, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EmitLittleEndian(code, 'F', bits, 8);
}

// Each level is a few frames of the recursive parser; deeper source would overflow its stack.
constexpr int kMaxNesting = 256;

// What the parser knows about a parsed subexpression: its result type, and whether a real occurs
// anywhere inside it, which feeds Expr::containsReal.
struct Operand {
    Type type = Type::kInt;
    bool real = false;
    bool known = true;  // false for a variable by number that no declaration names
};

struct BinaryOp {
    const char* token;
    char opcode;
    int precedence;
};

// C's precedence: lowest first.
constexpr BinaryOp kBinaryOps[] = {
    {"||", '|', 1}, {"&&", '&', 2}, {"|", 'O', 3}, {"^", '^', 4}, {"&", 'A', 5}, {"==", '=', 6},
    {"!=", '!', 6}, {"<", '<', 7},  {">", '>', 7}, {"<=", 'S', 7}, {">=", 'Z', 7}, {"+", '+', 8},
    {"-", '-', 8},  {"*", '*', 9},  {"/", '/', 9}, {"%", '%', 9},
};

// Recursive-descent parser that writes postfix code into *code_: each operand's code is emitted
// before its operator's opcode. It works on a copy of the caller's token position, which
// ParseExpression reads back through pos_. The last* fields record whether the most recent operand
// was a bare variable reference, and are cleared whenever anything else follows it.
class Parser {
public:
    Parser(const std::vector<Token>& toks, size_t* pos, const SymbolLookup& symbols, std::vector<uint8_t>* code,
           std::string* error, size_t* errorAt)
        : toks_(toks), pos_(*pos), symbols_(symbols), code_(code), error_(error), errorAt_(errorAt) {}

    // Precedence climbing: after one operand, it takes every binary operator at or above
    // minPrecedence. Each right side is parsed one level higher, so equal-precedence operators
    // group to the left. Tracing "1 + 2 * 3": B1 is emitted, '+' parses its right side at level 9,
    // which takes "2 * 3", and the result is B1 B2 B3 * +.
    bool Binary(int minPrecedence, Operand* out) {
        if (!Unary(out)) return false;
        while (const BinaryOp* op = PeekBinary()) {
            if (op->precedence < minPrecedence) break;
            const size_t at = Peek().pos;
            ++pos_;
            Operand right;
            if (!Binary(op->precedence + 1, &right)) return false;
            if (!OperandsFit(*op, *out, right, at)) return false;
            Emit(code_, op->opcode);
            out->real = out->real || right.real;
            out->known = out->known && right.known;
            // Levels 8 and 9 (+ - * / %) keep a text or real type from either side; comparisons
            // and logical operators always yield an integer.
            if (op->precedence >= 8) {
                if (out->type == Type::kStr || right.type == Type::kStr) out->type = Type::kStr;
                else if (out->type == Type::kReal || right.type == Type::kReal) out->type = Type::kReal;
            } else {
                out->type = Type::kInt;
            }
            // An operator after a variable means the expression is no longer a bare variable.
            lastWasVariable_ = false;
        }
        return true;
    }

    // Never runs past the end because Tokenize always appends a final end token and parsing stops
    // on it.
    const Token& Peek() const { return toks_[pos_]; }
    // These public fields are read by ParseExpression once parsing has finished.
    bool lastWasVariable_ = false;
    bool lastWasWhole_ = false;
    Variable lastVariable_{};

private:
    const BinaryOp* PeekBinary() const {
        const Token& t = Peek();
        if (t.kind != Token::kOp) return nullptr;
        for (const BinaryOp& op : kBinaryOps)
            if (t.text == op.token) return &op;
        return nullptr;
    }

    bool Fail(const std::string& why) {
        *error_ = why;
        return false;
    }

    // A fault of the types at byte `at` of the line, where the message points.
    bool FailAt(size_t at, const std::string& why) {
        *errorAt_ = at;
        return Fail(why);
    }

    // The engine joins and compares texts only with texts: a text beside a number in + == !=
    // stops the game, and any other operator reads a text as 0.
    bool OperandsFit(const BinaryOp& op, const Operand& left, const Operand& right, size_t at) {
        const bool leftText = left.type == Type::kStr, rightText = right.type == Type::kStr;
        if (!leftText && !rightText) return true;
        const bool joins = op.opcode == '+', compares = op.opcode == '=' || op.opcode == '!';
        if (!joins && !compares)
            return FailAt(at, std::string("'") + op.token + "' takes numbers, not a text");
        // An operand whose type is unknown may hold text, so it passes. "\"a\" + 1" fails, while
        // "\"a\" + @5" passes when no declaration names variable 5.
        if (leftText == rightText || !left.known || !right.known) return true;
        return FailAt(at, std::string("a text and a number cannot be ") + (joins ? "added" : "compared") +
                              " (use str(...) or num(...))");
    }

    // Applies to prefix operators, which reject a text operand.
    bool NumberOperand(const Token& op, const Operand& operand) {
        if (operand.type != Type::kStr) return true;
        return FailAt(op.pos, "'" + op.text + "' takes a number, not a text");
    }

    bool Expect(const char* op) {
        if (!Peek().Is(op)) return Fail(std::string("expected '") + op + "'");
        ++pos_;
        return true;
    }

    // Every nested operand passes here: parentheses, subscripts, str(), num() and prefix
    // operators.
    bool Unary(Operand* out) {
        // Counts nested Unary frames and fails before the recursion gets too deep.
        if (depth_ >= kMaxNesting)
            return Fail("expression nested deeper than " + std::to_string(kMaxNesting) + " levels");
        ++depth_;
        bool ok = UnaryBody(out);
        --depth_;
        return ok;
    }

    bool UnaryBody(Operand* out) {
        const Token& t = Peek();
        // A minus directly before a literal is folded into a negative literal, so "-5" emits B-5
        // rather than B5 followed by 'R'.
        if (t.Is("-")) {
            ++pos_;
            const Token& n = Peek();
            if (n.kind == Token::kInt) {
                // Decimal 2^63 passes only here: negated, it becomes INT64_MIN. Hex literals skip
                // this check.
                if (!n.hex && n.i > (uint64_t{1} << 63)) return Fail("integer out of range");
                ++pos_;
                // The negation is done in unsigned arithmetic. n.i = 2^63 gives 2^63, which casts
                // to INT64_MIN and is emitted as 'L'.
                IntLiteralCode(static_cast<int64_t>(0 - n.i), code_);
                *out = Operand{};
                lastWasVariable_ = false;
                return true;
            }
            if (n.kind == Token::kReal) {
                ++pos_;
                EmitReal(code_, -n.d);
                *out = Operand{Type::kReal, true};
                lastWasVariable_ = false;
                return true;
            }
            // Any other operand is emitted first and then followed by 'R'.
            if (!Unary(out) || !NumberOperand(t, *out)) return false;
            Emit(code_, 'R');
            lastWasVariable_ = false;
            return true;
        }
        // Unary plus emits no code.
        if (t.Is("+")) {
            ++pos_;
            return Unary(out);
        }
        if (t.Is("!") || t.Is("~")) {
            ++pos_;
            if (!Unary(out) || !NumberOperand(t, *out)) return false;
            // Neither has an opcode: !x is x == 0, ~x is x ^ -1.
            bool notOp = t.Is("!");
            // "!x" becomes x B0 =, and "~x" becomes x B-1 ^.
            IntLiteralCode(notOp ? 0 : -1, code_);
            Emit(code_, notOp ? '=' : '^');
            out->type = Type::kInt;
            out->known = true;
            lastWasVariable_ = false;
            return true;
        }
        return Primary(out);
    }

    bool Primary(Operand* out) {
        const Token& t = Peek();
        lastWasVariable_ = false;
        switch (t.kind) {
            case Token::kInt:
                // A decimal literal of exactly 2^63 is rejected unless a minus precedes it. A hex
                // literal keeps its bits: 0xFFFFFFFFFFFFFFFF becomes -1 and is emitted as B-1.
                if (!t.hex && t.i > static_cast<uint64_t>(INT64_MAX)) return Fail("integer out of range");
                IntLiteralCode(static_cast<int64_t>(t.i), code_);
                ++pos_;
                *out = Operand{};
                return true;
            case Token::kReal:
                EmitReal(code_, t.d);
                ++pos_;
                *out = Operand{Type::kReal, true};
                return true;
            case Token::kString:
                if (!StringLiteralCode(t.text, code_, error_)) return false;
                ++pos_;
                *out = Operand{Type::kStr, false};
                return true;
            case Token::kIdent:
                return IdentPrimary(out);
            case Token::kOp:
                if (t.Is("(")) {
                    ++pos_;
                    if (!Binary(1, out) || !Expect(")")) return false;
                    // A parenthesised variable does not count as a bare variable.
                    lastWasVariable_ = false;
                    return true;
                }
                if (t.Is("@")) {
                    ++pos_;
                    const Token& n = Peek();
                    // '@' must be followed by an integer from 0 to 0xFFFF, which names a variable
                    // by number.
                    if (n.kind != Token::kInt || n.i > 0xFFFF) return Fail("expected a variable number after '@'");
                    ++pos_;
                    return VariableReference(symbols_.ByNumber(static_cast<uint16_t>(n.i)), out);
                }
                return Fail("expected a value, found '" + t.text + "'");
            default:
                return Fail("expected a value");
        }
    }

    bool IdentPrimary(Operand* out) {
        const Token& t = Peek();
        // The end token guarantees that pos_ + 1 exists after an identifier.
        bool call = toks_[pos_ + 1].Is("(");
        // str(x) and num(x) emit x's code followed by 's' or 'i', and the result type becomes text
        // or integer.
        if (call && (t.text == "str" || t.text == "num")) {
            bool toText = t.text == "str";
            pos_ += 2;
            if (!Binary(1, out) || !Expect(")")) return false;
            Emit(code_, toText ? 's' : 'i');
            out->type = toText ? Type::kStr : Type::kInt;
            out->known = true;
            lastWasVariable_ = false;
            return true;
        }
        // int(...) and real(...) are accepted only by ParseExpression, as the outermost wrapper.
        if (call && (t.text == "int" || t.text == "real"))
            return Fail(t.text + "(...) may only stand around a whole expression");
        const Variable* v = symbols_.FindVariable(t.text);
        if (!v) return Fail("unknown variable " + NameForMessage(t.text));
        ++pos_;
        return VariableReference(*v, out);
    }

    // Emits one of three forms: a plain variable as 'H'; "name[]" as 'v' for the whole array; or
    // 'V', then the subscripts, then ')'. For example, "a[1,2][3]" gives V B1 , B2 B3 ), with ','
    // between subscripts in one bracket and nothing between brackets.
    bool VariableReference(const Variable& v, Operand* out) {
        *out = Operand{v.type, v.type == Type::kReal, v.known};
        if (!Peek().Is("[")) {
            EmitVariable(code_, 'H', v);
            SetLastVariable(v, false);
            return true;
        }
        if (toks_[pos_ + 1].Is("]")) {
            pos_ += 2;
            EmitVariable(code_, 'v', v);
            SetLastVariable(v, true);
            return true;
        }
        EmitVariable(code_, 'V', v);
        while (Peek().Is("[")) {
            ++pos_;
            while (true) {
                // Subscripts are computed as integers whatever the expression's arithmetic.
                Operand sub;
                if (!Binary(1, &sub)) return false;
                if (!Peek().Is(",")) break;
                ++pos_;
                Emit(code_, ',');
            }
            if (!Expect("]")) return false;
        }
        Emit(code_, ')');
        SetLastVariable(v, false);
        return true;
    }

    void SetLastVariable(const Variable& v, bool whole) {
        lastWasVariable_ = true;
        lastWasWhole_ = whole;
        lastVariable_ = v;
    }

    const std::vector<Token>& toks_;
    int depth_ = 0;

public:
    size_t pos_;

private:
    const SymbolLookup& symbols_;
    std::vector<uint8_t>* code_;
    std::string* error_;
    size_t* errorAt_;
};

}  // namespace

void IntLiteralCode(int64_t v, std::vector<uint8_t>* code) {
    uint64_t bits = static_cast<uint64_t>(v);
    if (v >= INT8_MIN && v <= INT8_MAX) EmitLittleEndian(code, 'B', bits, 1);
    else if (v >= INT16_MIN && v <= INT16_MAX) EmitLittleEndian(code, 'W', bits, 2);
    else if (v >= INT32_MIN && v <= INT32_MAX) EmitLittleEndian(code, 'I', bits, 4);
    else EmitLittleEndian(code, 'L', bits, 8);
}

// Encodes a text as an 'M' record. Backslashes are doubled and Shift-JIS pairs are copied
// unchanged. The delimiter is the first byte in kDelimiters that no single-byte character of the
// text uses. For example, a text containing '"' but not '\'' is wrapped in '\''. Fails over 4095
// bytes, or if every delimiter is used.
bool StringLiteralCode(const std::string& text, std::vector<uint8_t>* code, std::string* error) {
    if (text.size() > 4095) {
        *error = "a text may hold at most 4095 bytes";
        return false;
    }
    // Backslashes are escaped; the delimiter is any byte the text does not use on its own.
    bool used[256] = {};
    std::string body;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (IsSjisLeadByte(c)) {
            if (i + 1 >= text.size()) {
                *error = "a text ends in the first byte of a double-byte character";
                return false;
            }
            body += text.substr(i, 2);
            ++i;
            continue;
        }
        // Bytes inside a double-byte character are never marked, so only single-byte characters
        // rule out a delimiter.
        used[c] = true;
        body += c == '\\' ? std::string("\\\\") : std::string(1, static_cast<char>(c));
    }
    static const uint8_t kDelimiters[] = {'"', '\'', '|', '`', '$', 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x7F};
    int delimiter = -1;
    for (uint8_t d : kDelimiters)
        if (!used[d]) {
            delimiter = d;
            break;
        }
    if (delimiter < 0) {
        *error = "no delimiter is free for this text";
        return false;
    }
    std::string operand = static_cast<char>(delimiter) + body + static_cast<char>(delimiter);
    // Doubling backslashes can lengthen the body, so the operand is checked again against the
    // 16-bit length field.
    if (operand.size() > 0xFFFF) {
        *error = "text too long";
        return false;
    }
    Emit(code, 'M', operand.data(), static_cast<uint16_t>(operand.size()));
    return true;
}

// Resets *out, then parses one expression starting at toks[*pos]. A leading int(...) or real(...)
// wrapping the whole expression sets the annotation and overrides the value type. A binary
// operator after its ')' is an error, as in "int(a) + 1". *pos moves past the expression only on
// success. On failure *error is set, and *errorAt gets a byte position for type faults and stays
// kNoPlace otherwise.
bool ParseExpression(const std::vector<Token>& toks, size_t* pos, const SymbolLookup& symbols, Expr* out,
                     std::string* error, size_t* errorAt) {
    *out = Expr{};
    size_t unplaced;
    // A local is used when the caller passes no errorAt, so FailAt always has somewhere to write.
    if (!errorAt) errorAt = &unplaced;
    *errorAt = kNoPlace;
    const Token& first = toks[*pos];
    bool annotated = first.kind == Token::kIdent && (first.text == "int" || first.text == "real") &&
                     toks[*pos + 1].Is("(");
    size_t start = annotated ? *pos + 2 : *pos;
    Parser p(toks, &start, symbols, &out->code, error, errorAt);
    Operand value;
    if (!p.Binary(1, &value)) return false;
    if (annotated) {
        if (!p.Peek().Is(")")) {
            *error = "expected ')'";
            return false;
        }
        ++p.pos_;
        out->annotation = first.text == "int" ? 1 : 2;
        value.type = first.text == "int" ? Type::kInt : Type::kReal;
        // Only binary operators are rejected after the closing parenthesis; any other token is
        // left for the caller.
        if (p.Peek().kind == Token::kOp) {
            for (const BinaryOp& op : kBinaryOps)
                if (p.Peek().text == op.token) {
                    *error = first.text + "(...) may only stand around a whole expression";
                    return false;
                }
        }
    }
    out->type = value.type;
    out->containsReal = value.real;
    // True only when the final operand was a bare variable reference with no annotation: "a" and
    // "a[1]" qualify, while "a + 1" and "(a)" do not.
    out->variableOnly = p.lastWasVariable_ && !annotated;
    out->wholeArray = p.lastWasWhole_;
    out->variable = p.lastVariable_;
    *pos = p.pos_;
    return true;
}

}  // namespace vkc::detail
