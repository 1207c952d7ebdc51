/*
 * Turns form description text into a tree of FormObject in one forward pass, and renders single
 * values back as text for messages. ParseForm checks the size, then a Parser pulls tokens one at a
 * time from its Lexer and keeps the open blocks on a stack, hanging each finished block on its
 * parent. Tokens are views into the input, so the text must stay alive during the parse; the tree
 * owns copies of what it keeps. Errors in the text leave through Fail as an exception, so a caller
 * gets a complete tree or none. DescribeValue works on a finished value and needs no parser.
 */
#include "vcl/FormParser.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "vcl/Strings.h"
#include "vcl/System.h"

namespace vcl {

namespace {

// Longest piece of input text quoted in a message.
constexpr std::size_t kQuoteLimit = 40;
// Code points of a string shown by DescribeValue before it is cut short.
constexpr std::size_t kDescribeStringLimit = 40;
// Characters of a set shown by DescribeValue before it is cut short.
constexpr std::size_t kDescribeSetLimit = 60;

// Plain ASCII ranges, independent of the locale. The underscore counts as a letter, so a name may
// start with one; bytes of 0x80 and above never match.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return IsLetter(c) || IsDigit(c);
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The character must have passed IsDigit or IsHexDigit. Lower case letters lie above upper case
// ones in ASCII, so the test against 'a' is enough to tell them apart: 'f' and 'F' both give 15.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}
// A piece of input for a message, cut short at a character boundary when long.
std::string Shorten(std::string_view text) {
    if (text.size() <= kQuoteLimit) return std::string(text);
    // The text is longer than the limit here, so text[cut] exists. If it is a UTF-8 continuation
    // byte, the cut moves back to the start of that character: one starting at byte 39 is dropped
    // whole and 39 bytes remain.
    std::size_t cut = kQuoteLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string Quote(std::string_view text) {
    return "'" + Shorten(text) + "'";
}

// The unsigned parameter keeps both table indexes within 0 to 15; a plain char could be negative
// and index before the table.
std::string Hex2(unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

// Being noreturn, it lets callers such as ReadValue end on a failure without a return statement.
[[noreturn]] void Fail(int line, const std::string& what) {
    throw EReadError("Form description, line " + std::to_string(line) + ": " + what);
}

enum class TokenKind { Name, Integer, String, Symbol, LineEnd, EndOfInput };

// Which fields carry meaning depends on kind. A string needs its own text besides source, because
// doubled quotes and # codes make the decoded text differ from the written one.
struct Token {
    TokenKind kind = TokenKind::EndOfInput;
    int line = 1;
    std::string_view source;   // the token as written (empty for LineEnd, EndOfInput)
    bool dotted = false;       // Name: contains a '.'
    std::int32_t integer = 0;  // Integer
    std::string text;          // String: the decoded UTF-8 text
    char symbol = 0;           // Symbol: one of : = [ ] , { }
};

// How a token is shown after "found" in a message.
std::string DescribeToken(const Token& token) {
    // Line ends and the end of input are put into words, since quoting them would show a raw line
    // break or nothing at all.
    switch (token.kind) {
        case TokenKind::LineEnd:
            return "end of line";
        case TokenKind::EndOfInput:
            return "end of input";
        default:
            return Quote(token.source);
    }
}

// A dotted name is never a keyword, so a line starting with "End.X" is read as a property and does
// not close the block.
bool IsKeyword(const Token& token, std::string_view keyword) {
    return token.kind == TokenKind::Name && !token.dotted && SameText(token.source, keyword);
}

// Keywords pass this test too, so an object may be named "End": the header reader asks only for a
// plain name.
bool IsPlainName(const Token& token) {
    return token.kind == TokenKind::Name && !token.dotted;
}

// Splits the text into tokens, one at a time; every step is linear in the
// length of the token it reads.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {
        // Only the very start is checked. The same three bytes later on, outside a string, are an
        // invalid character.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark
    }

    // The first character alone settles the kind, apart from a sign, which needs a look at the one
    // after it. Line ends come out as tokens because the grammar depends on them. At the end of
    // input the position stays put, so further calls give EndOfInput again.
    Token Next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        Token token;
        token.line = line_;
        if (pos_ >= text_.size()) {
            // The line of the last byte: a final line end does not open a line.
            const bool endsWithLineEnd =
                pos_ > 0 && (text_[pos_ - 1] == '\n' || text_[pos_ - 1] == '\r');
            token.line = endsWithLineEnd ? line_ - 1 : line_;
            if (token.line < 1) token.line = 1;
            return token;
        }
        const std::size_t start = pos_;
        const char c = text_[pos_];
        if (c == '\n' || c == '\r') {
            ++pos_;
            // CR LF is taken as a pair so that it counts as one line; counted separately, it would
            // double the line numbers in messages.
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
            ++line_;
            token.kind = TokenKind::LineEnd;
        } else if (IsLetter(c)) {
            ReadName(token);
        } else if (IsDigit(c) || c == '$' ||
                   ((c == '+' || c == '-') && pos_ + 1 < text_.size() &&
                    IsDigit(text_[pos_ + 1]))) {
            // A sign arrives here only with a digit behind it, so "-x" and "-$1F" fail as an
            // invalid character. A lone "$" does arrive and fails for want of digits.
            ReadInteger(token);
        } else if (c == '\'' || c == '#') {
            ReadString(token);
        } else if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',' || c == '{' ||
                   c == '}') {
            ++pos_;
            token.kind = TokenKind::Symbol;
            token.symbol = c;
        } else {
            FailCharacter();
        }
        // Set after the reader has moved pos_, so it spans the token exactly as written, with
        // quotes, sign or "$" included.
        token.source = text_.substr(start, pos_ - start);
        return token;
    }

private:
    // The run may be empty, which is why the number and character code readers test for missing
    // digits afterwards. Lambdas without captures convert to this function pointer type.
    std::size_t RunOf(bool (*accept)(char)) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && accept(text_[pos_])) ++pos_;
        return pos_ - start;
    }

    // Each part after a dot must begin with a letter or underscore: "Font.Height" is one dotted
    // token, while "Font." and "Font.1" fail.
    void ReadName(Token& token) {
        const std::size_t start = pos_;
        token.kind = TokenKind::Name;
        RunOf(IsNameChar);
        while (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            token.dotted = true;
            if (pos_ >= text_.size() || !IsLetter(text_[pos_])) {
                // Takes in the rest of the word first, so that the message quotes "Font..Size" as
                // a whole and not just "Font.".
                RunOf([](char ch) { return IsNameChar(ch) || ch == '.'; });
                Fail(line_, "invalid name " + Quote(text_.substr(start, pos_ - start)));
            }
            RunOf(IsNameChar);
        }
    }

    void ReadInteger(Token& token) {
        const std::size_t start = pos_;
        token.kind = TokenKind::Integer;
        bool negative = false;
        bool hex = false;
        if (text_[pos_] == '+' || text_[pos_] == '-') {
            negative = text_[pos_] == '-';
            ++pos_;
        } else if (text_[pos_] == '$') {
            hex = true;
            ++pos_;
        }
        const std::size_t digitsStart = pos_;
        // Take the whole word so that "12abc" or "1.5" is reported as one.
        RunOf([](char ch) { return IsNameChar(ch) || ch == '.'; });
        const std::string_view digits = text_.substr(digitsStart, pos_ - digitsStart);
        const std::string_view written = text_.substr(start, pos_ - start);
        // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. Hex
        // has no sign, so $7FFFFFFF is its largest value and $FFFFFFFF is out of range.
        const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
        std::uint64_t value = 0;
        bool tooLarge = false;
        for (const char ch : digits) {
            if (!(hex ? IsHexDigit(ch) : IsDigit(ch)))
                Fail(line_, "invalid number " + Quote(written));
            // Once past the limit the value stops growing, so a long run of digits cannot overflow
            // 64 bits. The loop still checks the remaining characters, so "99999999999x" is
            // reported as an invalid number, not as out of range.
            if (!tooLarge) {
                value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(HexValue(ch));
                tooLarge = value > limit;
            }
        }
        if (digits.empty()) Fail(line_, "invalid number " + Quote(written));
        if (tooLarge) Fail(line_, "integer " + Shorten(written) + " out of range");
        // Negated in 64 bits, because 2147483648 does not fit an int32 until it has its minus
        // sign. The range check above makes the narrowing that follows exact.
        const std::int64_t signedValue =
            negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        token.integer = static_cast<std::int32_t>(signedValue);
    }

    // Adjacent parts join into one text: 'a'#13'b' gives three characters. A space ends the token,
    // so 'a' 'b' is two tokens and the parser rejects the second.
    void ReadString(Token& token) {
        token.kind = TokenKind::String;
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '\'') {
                ReadQuoted(token.text);
            } else {
                ReadCharacterCode(token.text);
            }
        }
    }

    void ReadQuoted(std::string& out) {
        ++pos_;  // the opening quote
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
                Fail(line_, "unterminated string");
            }
            const char c = text_[pos_];
            if (c == '\'') {
                ++pos_;
                // A quote right behind a quote stands for one quote in the text and the string
                // goes on; otherwise the string is closed. Thus '''' decodes to a single quote and
                // '' to an empty string.
                if (pos_ < text_.size() && text_[pos_] == '\'') {
                    out += '\'';
                    ++pos_;
                    continue;
                }
                return;
            }
            if (c == '\0') Fail(line_, "NUL byte in string");
            const std::size_t begin = pos_;
            // Copy a run of plain characters at once.
            while (pos_ < text_.size()) {
                const char ch = text_[pos_];
                // These characters stop the run without being taken, and the outer loop then
                // decides: a quote closes or is doubled, the others fail. The run's first
                // character is none of them, so each round moves forward.
                if (ch == '\'' || ch == '\n' || ch == '\r' || ch == '\0') break;
                if (static_cast<unsigned char>(ch) < 0x80) {
                    ++pos_;
                    continue;
                }
                // Decoding only validates the character and gives its length; the bytes themselves
                // are copied unchanged with the rest of the run.
                const Utf8Char decoded = DecodeUtf8(text_, pos_);
                if (!decoded.valid) Fail(line_, "invalid UTF-8 in string");
                pos_ += decoded.length;
            }
            out.append(text_.substr(begin, pos_ - begin));
        }
    }

    void ReadCharacterCode(std::string& out) {
        const std::size_t start = pos_;
        ++pos_;  // '#'
        const std::size_t digitsStart = pos_;
        RunOf(IsDigit);
        const std::string_view digits = text_.substr(digitsStart, pos_ - digitsStart);
        if (digits.empty()) Fail(line_, "expected a decimal character code after '#'");
        std::uint64_t value = 0;
        for (const char ch : digits) {
            value = value * 10 + static_cast<std::uint64_t>(ch - '0');
            // Stopping at the first value past the Unicode range keeps long digit runs from
            // overflowing. RunOf has already passed all the digits, so the message still quotes
            // the full code.
            if (value > 0x10FFFF) break;
        }
        // Zero is refused just as a NUL byte is inside quotes, and surrogates have no valid UTF-8
        // form. A character above U+FFFF is therefore written as one code, #128512, not as a pair
        // of surrogates.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            Fail(line_, "invalid character code " + Quote(text_.substr(start, pos_ - start)));
        }
        AppendUtf8(out, static_cast<char32_t>(value));
    }

    // Shows the character itself where that is readable: printable ASCII or a whole valid UTF-8
    // character. Control characters and malformed bytes appear as hex, such as 0x07.
    [[noreturn]] void FailCharacter() {
        const unsigned char byte = static_cast<unsigned char>(text_[pos_]);
        if (byte == 0) Fail(line_, "NUL byte");
        if (byte >= 0x20 && byte < 0x7F) {
            Fail(line_, "invalid character '" + std::string(1, static_cast<char>(byte)) + "'");
        }
        const Utf8Char ch = DecodeUtf8(text_, pos_);
        if (byte >= 0x80 && ch.valid) {
            Fail(line_, "invalid character '" + std::string(text_.substr(pos_, ch.length)) + "'");
        }
        Fail(line_, "invalid character " + Hex2(byte));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Rises only where Next takes a line end. Names, numbers and strings cannot cross one, so the
    // number holds for the whole token being read.
    int line_ = 1;
};

// An object being read, with the names of its properties so far (lower case)
// and the line each was set on.
struct OpenObject {
    FormObject object;
    // Needed only while the block is open, to find duplicates without scanning the list; it is
    // dropped when the block closes and does not reach the tree.
    std::unordered_map<std::string, int> propertyLines;
};

// Each statement reader consumes its own line end, so the loop in Parse resumes at the start of a
// line. An instance serves for one Parse, since the lexer only moves forward.
class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) {}

    FormObject Parse() {
        Token token = NextSkippingLineEnds();
        if (token.kind == TokenKind::EndOfInput) Fail(1, "empty input");
        if (!IsKeyword(token, "object")) {
            Fail(token.line,
                 "expected 'object' at the start of the form, found " + DescribeToken(token));
        }
        // An explicit stack rather than recursion: nesting is bounded by
        // kMaxFormNesting and nothing else grows the C++ stack.
        std::vector<OpenObject> open;
        // The depth check below keeps the stack within this size, so it does not reallocate while
        // blocks are open.
        open.reserve(kMaxFormNesting);
        open.push_back(ReadObjectHeader(token.line));
        FormObject root;
        while (!open.empty()) {
            token = NextSkippingLineEnds();
            if (token.kind == TokenKind::EndOfInput) {
                const FormObject& innermost = open.back().object;
                Fail(token.line, "missing 'end' for object " + Shorten(innermost.name) +
                                     " (opened on line " + std::to_string(innermost.line) + ")");
            }
            // Tested before properties, so a plain "end" or "object" at the start of a line cannot
            // be a property name.
            if (IsKeyword(token, "end")) {
                ExpectLineEnd("'end'");
                // The object is moved out before pop_back destroys its entry; after that, back()
                // is the parent.
                FormObject done = std::move(open.back().object);
                open.pop_back();
                if (open.empty()) {
                    root = std::move(done);
                } else {
                    // Children are attached when they close. Siblings close in the order they were
                    // opened, so the written order is kept.
                    open.back().object.children.push_back(std::move(done));
                }
            } else if (IsKeyword(token, "object")) {
                // The size counts the open blocks including the root: with 32 open, a 33rd is
                // refused before its header is read.
                if (open.size() >= static_cast<std::size_t>(kMaxFormNesting)) {
                    Fail(token.line, "objects nested deeper than " +
                                         std::to_string(kMaxFormNesting) + " levels");
                }
                open.push_back(ReadObjectHeader(token.line));
            } else if (token.kind == TokenKind::Name) {
                ReadProperty(open.back(), token);
            } else {
                Fail(token.line,
                     "expected a property, 'object' or 'end', found " + DescribeToken(token));
            }
        }
        token = NextSkippingLineEnds();
        // Only blank lines may follow the root's "end"; a second root object fails here.
        if (token.kind != TokenKind::EndOfInput) {
            Fail(token.line, "unexpected text after the end of the form: " + DescribeToken(token));
        }
        return root;
    }

private:
    // Used between statements only. Within a statement the readers call the lexer directly, so a
    // line break there is an error.
    Token NextSkippingLineEnds() {
        Token token = lexer_.Next();
        while (token.kind == TokenKind::LineEnd) token = lexer_.Next();
        return token;
    }

    void ExpectLineEnd(const std::string& after) {
        const Token token = lexer_.Next();
        // The end of input serves as well, so the final "end" needs no line break after it.
        if (token.kind != TokenKind::LineEnd && token.kind != TokenKind::EndOfInput) {
            Fail(token.line, "unexpected " + DescribeToken(token) + " after " + after);
        }
    }

    // Reads "Name: TClass" and the line end after the `object` keyword.
    OpenObject ReadObjectHeader(int line) {
        OpenObject open;
        // The line of the `object` keyword, which the message about a missing 'end' refers back
        // to.
        open.object.line = line;
        Token token = lexer_.Next();
        if (!IsPlainName(token)) {
            Fail(token.line,
                 "expected an object name after 'object', found " + DescribeToken(token));
        }
        open.object.name = std::string(token.source);
        token = lexer_.Next();
        if (token.kind != TokenKind::Symbol || token.symbol != ':') {
            Fail(token.line, "expected ':' after object name " + Quote(open.object.name) +
                                 ", found " + DescribeToken(token));
        }
        token = lexer_.Next();
        if (!IsPlainName(token)) {
            Fail(token.line, "expected a class name after " + Quote(open.object.name + ":") +
                                 ", found " + DescribeToken(token));
        }
        open.object.className = std::string(token.source);
        ExpectLineEnd("class name " + Quote(open.object.className));
        return open;
    }

    void ReadProperty(OpenObject& open, const Token& nameToken) {
        FormProperty property;
        property.name = std::string(nameToken.source);
        property.line = nameToken.line;
        const std::string quotedName = Quote(property.name);
        Token token = lexer_.Next();
        if (token.kind != TokenKind::Symbol || token.symbol != '=') {
            Fail(token.line,
                 "expected '=' after " + quotedName + ", found " + DescribeToken(token));
        }
        const auto [it, inserted] =
            open.propertyLines.emplace(LowerAscii(property.name), property.line);
        if (!inserted) {
            Fail(property.line, "duplicate property " + quotedName + " (first set on line " +
                                    std::to_string(it->second) + ")");
        }
        token = lexer_.Next();
        property.value = ReadValue(token, quotedName);
        ExpectLineEnd("the value of " + quotedName);
        open.object.properties.push_back(std::move(property));
    }

    // Takes the value's first token, already read, and fetches more only for sets and resources.
    // The token is not const so that a string's text can be moved out of it.
    FormValue ReadValue(Token& token, const std::string& quotedName) {
        FormValue value;
        value.line = token.line;
        switch (token.kind) {
            case TokenKind::Integer:
                value.kind = FormValue::Kind::Integer;
                value.integer = token.integer;
                return value;
            case TokenKind::String:
                value.kind = FormValue::Kind::String;
                value.text = std::move(token.text);
                return value;
            case TokenKind::Name:
                if (token.dotted) break;
                // Recognised before identifiers, so these words never become an Ident. Inside a
                // set they get no such treatment and stay ordinary item names.
                if (SameText(token.source, "true") || SameText(token.source, "false")) {
                    value.kind = FormValue::Kind::Boolean;
                    value.boolean = SameText(token.source, "true");
                } else {
                    value.kind = FormValue::Kind::Ident;
                    value.text = std::string(token.source);
                }
                return value;
            case TokenKind::Symbol:
                if (token.symbol == '[') {
                    value.kind = FormValue::Kind::Set;
                    ReadSetItems(value.items, quotedName);
                    return value;
                }
                if (token.symbol == '{') {
                    value.kind = FormValue::Kind::Resource;
                    value.text = ReadResourceName();
                    return value;
                }
                break;
            default:
                break;
        }
        // Reached by a dotted name, a stray symbol or a missing value; "Left =" with nothing
        // behind it reports "found end of line".
        Fail(token.line, "expected a value for " + quotedName + ", found " + DescribeToken(token));
    }

    // Reads the rest of a set after '['.
    void ReadSetItems(std::vector<std::string>& items, const std::string& quotedName) {
        // An empty set ends here at once. Otherwise names and commas must alternate, and repeated
        // names are kept as written.
        Token token = lexer_.Next();
        if (token.kind == TokenKind::Symbol && token.symbol == ']') return;
        for (;;) {
            if (!IsPlainName(token)) {
                Fail(token.line, "expected an identifier in the set of " + quotedName + ", found " +
                                     DescribeToken(token));
            }
            items.emplace_back(token.source);
            token = lexer_.Next();
            if (token.kind == TokenKind::Symbol && token.symbol == ']') return;
            if (token.kind != TokenKind::Symbol || token.symbol != ',') {
                Fail(token.line, "expected ',' or ']' in the set of " + quotedName + ", found " +
                                     DescribeToken(token));
            }
            // A name must follow the comma, so "[a, ]" fails at the bracket on the next round.
            token = lexer_.Next();
        }
    }

    // Reads the rest of a resource reference after '{'.
    std::string ReadResourceName() {
        // Only the form of the reference is checked here; whether such a resource exists is not
        // looked up.
        Token token = lexer_.Next();
        if (!IsPlainName(token)) {
            Fail(token.line, "expected a resource name after '{', found " + DescribeToken(token));
        }
        std::string name(token.source);
        token = lexer_.Next();
        if (token.kind != TokenKind::Symbol || token.symbol != '}') {
            Fail(token.line, "expected '}' after resource name " + Quote(name) + ", found " +
                                 DescribeToken(token));
        }
        return name;
    }

    Lexer lexer_;
};

// Switches between quoted runs and # codes as it goes: the text It's, CR, LF, ok comes out as
// 'It''s'#13#10'ok'. inQuotes tells whether a quote is open and must be closed before a code or at
// the end.
std::string DescribeString(const std::string& text) {
    std::string out;
    bool inQuotes = false;
    std::size_t shown = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Tested only while text remains, so a string of exactly 40 code points is shown whole,
        // without dots.
        if (shown == kDescribeStringLimit) {
            if (inQuotes) out += '\'';
            return out + "...";
        }
        // Text not from the parser may be malformed: it shows as U+FFFD.
        const Utf8Char ch = DecodeUtf8(text, pos);
        const char32_t cp = ch.code;
        // Control characters are written as codes, which keeps the message on one line.
        if (cp < 0x20 || cp == 0x7F) {
            if (inQuotes) out += '\'';
            inQuotes = false;
            out += '#' + std::to_string(static_cast<unsigned>(cp));
        } else {
            if (!inQuotes) out += '\'';
            inQuotes = true;
            if (cp == '\'') out += '\'';
            AppendUtf8(out, cp);
        }
        pos += ch.length;
        ++shown;
    }
    if (inQuotes) out += '\'';
    // An empty text never opened a quote, so the pair is supplied here.
    if (out.empty()) out = "''";
    return out;
}

std::string DescribeSet(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        // Items are left out whole, never cut inside. The separator is already written, giving
        // "[a, ...]", and a first item of 60 characters gives "[...]" because the bracket counts
        // too.
        if (out.size() + items[i].size() > kDescribeSetLimit) return out + "...]";
        out += items[i];
    }
    return out + "]";
}

}  // namespace

FormObject ParseForm(std::string_view text) {
    // Input of exactly 1 MiB is still accepted. The bound also keeps the line counter far within
    // the range of int.
    if (text.size() > kMaxFormDescriptionSize) {
        Fail(1, "input larger than 1 MiB (" + std::to_string(text.size()) + " bytes)");
    }
    return Parser(text).Parse();
}

// Renders the value, not its original spelling: $10 comes out as 16 and TRUE as True, while
// identifiers keep their written case.
std::string DescribeValue(const FormValue& value) {
    switch (value.kind) {
        case FormValue::Kind::Integer:
            return std::to_string(value.integer);
        case FormValue::Kind::Boolean:
            return value.boolean ? "True" : "False";
        case FormValue::Kind::String:
            return DescribeString(value.text);
        case FormValue::Kind::Ident:
            return value.text;
        case FormValue::Kind::Set:
            return DescribeSet(value.items);
        case FormValue::Kind::Resource:
            return "{" + value.text + "}";
    }
    return {};
}

}  // namespace vcl
