#include "data/RtfRef.h"

#include "data/Windows1252.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using TByteTable = std::array<char16_t, 256>;

// The document's default code page until it names another, and the one we
// fall back to for code pages we do not read.
TByteTable Cp1252Table()
{
    TByteTable table{};
    // Every one of the 256 bytes goes through Windows1252Unit, so this table never depends on a Qt
    // decoder being present.
    for (int b = 0; b < 256; ++b)
        table[b] = Windows1252Unit(static_cast<unsigned char>(b));
    return table;
}

// Code pages where a character may span more than one byte. For these no byte table is built:
// PutByte buffers their bytes and FlushPending decodes them as one run.
bool IsMultiByteCodePage(int cp)
{
    switch (cp) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 54936:
    case 65001:
        return true;
    default:
        return false;
    }
}

// The ICU name of a Windows code page we read, or empty. Limiting this to a
// known set keeps a document from making us open a decoder per number.
QByteArray CodePageName(int cp)
{
    switch (cp) {
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 858:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
        // DOS code pages use the "cp" prefix, for example 850 gives "cp850".
        return "cp" + QByteArray::number(cp);
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
    case 10000:
    case 10006:
    case 10007:
    case 10029:
    case 10081:
        return "windows-" + QByteArray::number(cp);
    case 708:
        return "ISO-8859-6";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
    case 28592:
    case 28593:
    case 28594:
    case 28595:
    case 28596:
    case 28597:
    case 28598:
    case 28599:
    case 28603:
    case 28605:
        // The ISO part is the code page minus 28590: 28592 gives "ISO-8859-2" and 28605 gives
        // "ISO-8859-15".
        return "ISO-8859-" + QByteArray::number(cp - 28590);
    case 54936:
        return "GB18030";
    case 65001:
        return "UTF-8";
    default:
        // An empty name makes UpdateCodePage decode with 1252 and makes Decoder store an invalid
        // decoder.
        return {};
    }
}

// Windows font charsets (\fcharset) and the code pages their bytes are in;
// 0 stands for the document's own code page.
int CharsetCodePage(int charset)
{
    // A result of 0 makes UpdateCodePage fall back to the document code page set by \ansi,
    // \ansicpg and similar words.
    switch (charset) {
    case 2: // symbol fonts: no Unicode meaning of their own; read them as Western
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default: // 0 ANSI, 1 default and anything unknown
        return 0;
    }
}

// Decoders for the code pages a document uses, made when first needed. Qt's
// ICU backend knows the Windows code pages by these names.
class TCodePages {
public:
    const TByteTable &Table(int cp)
    {
        // Tables are built once per code page and then served from the map.
        auto it = FTables.find(cp);
        if (it != FTables.end())
            return it->second;
        // The table starts from 1252, so a code page whose decoder cannot be opened still maps
        // every byte.
        TByteTable table = Cp1252Table();
        if (cp != 1252) {
            if (QStringDecoder *decoder = Decoder(cp)) {
                for (int b = 0; b < 256; ++b) {
                    const char byte = static_cast<char>(b);
                    // The state is reset before each byte, so each byte is decoded on its own
                    // without any carry-over from the one before it.
                    decoder->resetState();
                    const QString s = decoder->decode(QByteArrayView(&byte, 1));
                    // A byte that does not decode to exactly one UTF-16 unit becomes U+FFFD, so
                    // every byte still yields one character.
                    table[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
                }
            }
        }
        // std::map never moves its nodes, so this reference stays valid as more tables are added.
        // The reader's FTable pointer relies on that.
        return FTables.emplace(cp, table).first->second;
    }

    QString DecodeMultiByte(int cp, const QByteArray &bytes)
    {
        QStringDecoder *decoder = Decoder(cp);
        // With no decoder for the code page, each byte maps through the 1252 table, one character
        // per byte.
        if (!decoder) {
            const TByteTable &table = Table(1252);
            QString s;
            s.reserve(bytes.size());
            for (char b : bytes)
                s.append(QChar(table[static_cast<unsigned char>(b)]));
            return s;
        }
        // The reset keeps a sequence left unfinished by an earlier run from joining this one.
        decoder->resetState();
        return decoder->decode(bytes);
    }

private:
    QStringDecoder *Decoder(int cp)
    {
        auto it = FDecoders.find(cp);
        // An invalid decoder is stored too, so an unreadable code page costs only one attempt.
        if (it == FDecoders.end()) {
            const QByteArray name = CodePageName(cp);
            // A default-constructed decoder is invalid, and Decoder then returns null.
            QStringDecoder decoder;
            if (!name.isEmpty())
                decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
            it = FDecoders.emplace(cp, std::move(decoder)).first;
        }
        return it->second.isValid() ? &it->second : nullptr;
    }

    std::map<int, TByteTable> FTables;
    std::map<int, QStringDecoder> FDecoders;
};

enum class TDest : std::uint8_t {
    Text,      // characters go to the output
    Skip,      // everything up to the group's end is dropped
    FontTable, // only font numbers and charsets are of interest
    Upr,       // \upr: an ANSI group to drop and a Unicode \ud group to keep
};

// Each new group starts as a copy of its parent's state, so properties are inherited; popping the
// state on '}' restores the parent.
struct TGroupState {
    TDest Dest = TDest::Text;
    bool UprPart = false; // a direct child of \upr; only \ud turns it into text
    int Uc = 1;           // fallback units after \u
    int Font = -1;        // -1: the default font
};

// The control words the reader acts on. Any word not in Words() is read and then ignored.
enum class TWord : std::uint8_t {
    Char,
    ParEnd,
    RowEnd,
    Cell,
    Line,
    U,
    Uc,
    Bin,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    F,
    FCharset,
    Cpg,
    FontTbl,
    SkipDest,
    Upr,
    Ud,
};

struct TWordInfo {
    TWord Kind;
    // Only used by TWord::Char: the character that word produces.
    char16_t Ch = 0;
};

const std::unordered_map<std::string_view, TWordInfo> &Words()
{
    // The table is built once, on the first call. Its string_view keys point to string literals,
    // so they outlive the map.
    static const std::unordered_map<std::string_view, TWordInfo> words = [] {
        std::unordered_map<std::string_view, TWordInfo> w;
        // clang-format off
        const std::pair<std::string_view, char16_t> chars[] = {
            {"tab", u'\t'},         {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},
            {"lquote", 0x2018},    {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
            {"emspace", 0x2003},   {"enspace", 0x2002},   {"qmspace", 0x2005},   {"zwj", 0x200D},
            {"zwnj", 0x200C},      {"ltrmark", 0x200E},   {"rtlmark", 0x200F},   {"zwbo", 0x200B},
            {"zwnbo", 0x2060},
        };
        for (const auto &[name, ch] : chars)
            w.emplace(name, TWordInfo{TWord::Char, ch});
        // A section or page break starts a new line just as a paragraph does.
        for (std::string_view name : {"par", "sect", "page"})
            w.emplace(name, TWordInfo{TWord::ParEnd});
        for (std::string_view name : {"row", "nestrow"})
            w.emplace(name, TWordInfo{TWord::RowEnd});
        for (std::string_view name : {"cell", "nestcell"})
            w.emplace(name, TWordInfo{TWord::Cell});
        const std::pair<std::string_view, TWord> plain[] = {
            {"line", TWord::Line},         {"u", TWord::U},               {"uc", TWord::Uc},
            {"bin", TWord::Bin},           {"ansi", TWord::Ansi},         {"mac", TWord::Mac},
            {"pc", TWord::Pc},             {"pca", TWord::Pca},           {"ansicpg", TWord::AnsiCpg},
            {"deff", TWord::Deff},         {"f", TWord::F},               {"fcharset", TWord::FCharset},
            {"cpg", TWord::Cpg},           {"fonttbl", TWord::FontTbl},   {"upr", TWord::Upr},
            {"ud", TWord::Ud},
        };
        for (const auto &[name, kind] : plain)
            w.emplace(name, TWordInfo{kind});
        // Destinations whose content is not part of the document's text.
        for (std::string_view name : {
                 "colortbl",    "stylesheet",   "info",         "pict",         "object",       "objdata",
                 "header",      "headerl",      "headerr",      "headerf",      "footer",       "footerl",
                 "footerr",     "footerf",      "footnote",     "fldinst",      "themedata",    "datastore",
                 "colorschememapping",          "latentstyles", "listtable",    "listoverridetable",
                 "rsidtbl",     "generator",    "xmlnstbl",     "mmathPr",      "pgdsctbl",     "filetbl",
                 "revtbl",      "listtext",     "pntext",       "nonshppict",   "shppict",      "bkmkstart",
                 "bkmkend",     "pn",           "pntxta",       "pntxtb",       "shp",          "shpinst",
                 "shprslt",     "do",           "nonesttables", "annotation",   "atnid",        "atnauthor",
                 "atndate",     "atnref",       "atrfstart",    "atrfend",      "xe",           "tc",
                 "txe",         "rxe",          "template",     "ftnsep",       "ftnsepc",      "ftncn",
                 "aftnsep",     "aftnsepc",     "aftncn",       "userprops",    "docvar",       "protusertbl",
                 "listpicture", "fchars",       "lchars",       "panose",       "falt",         "fontemb",
                 "fontfile",    "blipuid",
             })
            w.emplace(name, TWordInfo{TWord::SkipDest});
        // clang-format on
        return w;
    }();
    return words;
}

bool IsAlpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// -1 for a non-hex character; that stops the digit loop of \'hh.
int HexValue(unsigned char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Deeper groups than this share no state of their own; real documents stay
// far below it, and the state stack is bounded whatever the input.
constexpr std::size_t kMaxDepth = 10000;

// One pass over the bytes, no recursion: nesting lives in an explicit stack.
class TRtfReader {
public:
    // FPos and FEnd point into the caller's buffer, so the reader must not outlive document. The
    // one root state is the document level, and it is never popped.
    explicit TRtfReader(const QByteArray &document)
        : FPos(document.constData()), FEnd(document.constData() + document.size())
    {
        FStack.emplace_back();
        FStack.reserve(64);
    }

    QString Run()
    {
        while (FPos < FEnd) {
            const unsigned char c = static_cast<unsigned char>(*FPos++);
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                if (CloseGroup())
                    FPos = FEnd;
                break;
            case '\r':
            case '\n':
                // Raw line breaks are not text in RTF. Only \par and similar words, or a backslash
                // before a line break, produce one.
                break;
            case '\\':
                ControlSequence();
                break;
            default:
                // NUL bytes are dropped.
                if (c != 0)
                    TextByte(c);
                break;
            }
        }
        // Multi-byte characters still collected at the end are decoded here.
        FlushPending();
        // The last paragraph mark closes the last paragraph; it does not open
        // an empty one behind it.
        if (FLastParEnd > 0 && FOut.size() == FLastParEnd)
            FOut.chop(2);
        return FOut;
    }

private:
    TGroupState &State() { return FStack.back(); }
    // Nothing is emitted inside groups nested beyond kMaxDepth, nor in any destination other than
    // Text.
    bool Emitting() const { return FOverflow == 0 && FStack.back().Dest == TDest::Text; }

    void OpenGroup()
    {
        // Pending multi-byte bytes are decoded before the state can change, so they use the code
        // page they arrived under.
        FlushPending();
        FFallback = 0;
        // For "\*{", where \* is followed by a group, the group holding the \* is skipped.
        if (FIgnorable) {
            FIgnorable = false;
            State().Dest = TDest::Skip;
        }
        // Past the depth limit, groups are counted instead of pushed; CloseGroup counts them down
        // before it pops anything.
        if (FOverflow > 0 || FStack.size() > kMaxDepth) {
            ++FOverflow;
            return;
        }
        TGroupState child = FStack.back();
        child.UprPart = false;
        if (child.Dest == TDest::Upr) {
            child.Dest = TDest::Skip;
            child.UprPart = true;
        }
        FStack.push_back(child);
    }

    // True when the outermost group has closed: the document ends there.
    bool CloseGroup()
    {
        FlushPending();
        FFallback = 0;
        FIgnorable = false;
        if (FOverflow > 0) {
            --FOverflow;
            return false;
        }
        // A stray '}' at the root level is ignored.
        if (FStack.size() <= 1)
            return false;
        FStack.pop_back();
        // The parent may use another font, so the code page is worked out again before the next
        // byte.
        FCpDirty = true;
        return FStack.size() == 1;
    }

    // A raw character or a \'hh: one byte in the current code page.
    void TextByte(unsigned char c)
    {
        if (FFallback > 0) {
            --FFallback;
            return;
        }
        // Text right after \* means an unknown destination, so the group is skipped.
        if (FIgnorable) {
            FIgnorable = false;
            State().Dest = TDest::Skip;
            return;
        }
        if (Emitting())
            PutByte(c);
    }

    void ControlSequence()
    {
        // A backslash as the last byte is ignored.
        if (FPos >= FEnd)
            return;
        const unsigned char c = static_cast<unsigned char>(*FPos);
        // FPos still points at the letter, so ControlWord reads the whole name.
        if (IsAlpha(c)) {
            ControlWord();
            return;
        }
        ++FPos;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            // Up to two hex digits are read. "\'4" with one digit gives byte 4.
            while (digits < 2 && FPos < FEnd) {
                const int h = HexValue(static_cast<unsigned char>(*FPos));
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++FPos;
                ++digits;
            }
            // A \' with no hex digit produces nothing but still uses up one fallback unit.
            if (digits == 0) {
                FlushPending();
                if (FFallback > 0)
                    --FFallback;
                return;
            }
            TextByte(static_cast<unsigned char>(value));
            return;
        }
        FlushPending();
        if (FFallback > 0) {
            --FFallback;
            return;
        }
        if (c == '*') {
            FIgnorable = true;
            return;
        }
        if (FIgnorable) {
            FIgnorable = false;
            State().Dest = TDest::Skip;
            return;
        }
        if (!Emitting())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            PutChar(c);
            break;
        case '~':
            PutChar(0x00A0);
            break;
        case '_':
            PutChar(0x2011);
            break;
        // A backslash before a line break means \par.
        case '\r':
        case '\n':
            ParagraphEnd();
            break;
        case '\t':
            PutChar(u'\t');
            break;
        default: // \- optional hyphen, \: index subentry, \| formula and unknown symbols
            break;
        }
    }

    void ControlWord()
    {
        const char *start = FPos;
        while (FPos < FEnd && IsAlpha(static_cast<unsigned char>(*FPos)))
            ++FPos;
        const std::string_view name(start, static_cast<std::size_t>(FPos - start));
        bool hasParam = false;
        std::int64_t param = 0;
        bool negative = false;
        // A minus counts only when a digit follows it. Otherwise it stays in the input and is read
        // later as text.
        if (FPos < FEnd && *FPos == '-' && FPos + 1 < FEnd && IsDigit(static_cast<unsigned char>(FPos[1]))) {
            negative = true;
            ++FPos;
        }
        while (FPos < FEnd && IsDigit(static_cast<unsigned char>(*FPos))) {
            hasParam = true;
            // Saturate: absurd parameters must not overflow.
            param = std::min<std::int64_t>(param * 10 + (*FPos - '0'), std::numeric_limits<std::int32_t>::max());
            ++FPos;
        }
        if (negative)
            param = -param;
        // One space ends the control word and belongs to it; it is not text.
        if (FPos < FEnd && *FPos == ' ')
            ++FPos;

        FlushPending();
        const auto &words = Words();
        const auto it = words.find(name);
        if (FFallback > 0) {
            --FFallback;
            // Even as a fallback unit, \bin still skips its data, so binary bytes are never parsed
            // as RTF.
            if (it != words.end() && it->second.Kind == TWord::Bin)
                SkipBinary(param);
            return;
        }
        if (FIgnorable) {
            FIgnorable = false;
            if (it != words.end() && it->second.Kind == TWord::Ud && State().UprPart) {
                State().Dest = TDest::Text;
                return;
            }
            // Any other ignorable destination is one we do not read.
            State().Dest = TDest::Skip;
        }
        if (it == words.end())
            return;
        Execute(it->second, hasParam, static_cast<std::int32_t>(param));
    }

    void Execute(const TWordInfo &word, bool hasParam, std::int32_t param)
    {
        // \bin skips its bytes in every state, because its data must never be parsed.
        if (word.Kind == TWord::Bin) {
            SkipBinary(param);
            return;
        }
        if (FOverflow > 0)
            return;
        TGroupState &state = State();
        if (state.Dest == TDest::Skip) {
            if (word.Kind == TWord::Ud && state.UprPart)
                state.Dest = TDest::Text;
            return;
        }
        switch (word.Kind) {
        case TWord::Uc:
            state.Uc = hasParam ? std::max(param, 0) : 1;
            return;
        case TWord::U:
            if (!hasParam)
                return;
            if (state.Dest == TDest::Text)
                PutChar(static_cast<char16_t>(static_cast<std::uint32_t>(param) & 0xFFFF));
            // The fallback count is set even where nothing is emitted, so the fallback is dropped
            // in every destination.
            FFallback = state.Uc;
            return;
        case TWord::Ansi:
            SetDocumentCodePage(1252);
            return;
        case TWord::Mac:
            SetDocumentCodePage(10000);
            return;
        case TWord::Pc:
            SetDocumentCodePage(437);
            return;
        case TWord::Pca:
            SetDocumentCodePage(850);
            return;
        case TWord::AnsiCpg:
            // \ansicpg0, a negative number, or no number leaves the code page as it was.
            if (param > 0)
                SetDocumentCodePage(param);
            return;
        case TWord::Deff:
            FDefaultFont = param;
            FCpDirty = true;
            return;
        case TWord::F:
            // Inside the font table \f starts a font definition; anywhere else it selects the font
            // for the current group.
            if (state.Dest == TDest::FontTable) {
                FDefiningFont = param;
            } else {
                state.Font = param;
                FCpDirty = true;
            }
            return;
        case TWord::FCharset:
            // \fcharset before any \f in the table is dropped, since FDefiningFont is -1 then.
            if (state.Dest == TDest::FontTable && FDefiningFont >= 0)
                FFonts[FDefiningFont].CharsetCp = CharsetCodePage(param);
            return;
        case TWord::Cpg:
            // UpdateCodePage prefers \cpg over the charset's code page.
            if (state.Dest == TDest::FontTable && FDefiningFont >= 0 && param > 0)
                FFonts[FDefiningFont].Cpg = param;
            return;
        case TWord::FontTbl:
            state.Dest = TDest::FontTable;
            // The font being defined is reset, so properties from an earlier table do not attach
            // to a wrong font.
            FDefiningFont = -1;
            return;
        case TWord::SkipDest:
            state.Dest = TDest::Skip;
            return;
        case TWord::Upr:
            state.Dest = TDest::Upr;
            return;
        default:
            break;
        }
        if (state.Dest != TDest::Text)
            return;
        switch (word.Kind) {
        case TWord::Char:
            PutChar(word.Ch);
            break;
        case TWord::ParEnd:
            ParagraphEnd();
            break;
        case TWord::RowEnd:
            // Cells are separated by tabs; the row's end needs none.
            if (FLastCellTab >= 0 && FOut.size() == FLastCellTab)
                FOut.chop(1);
            ParagraphEnd();
            break;
        case TWord::Cell:
            PutChar(u'\t');
            FLastCellTab = FOut.size();
            break;
        case TWord::Line:
            // \line does not set FLastParEnd, so a final \line is kept by Run.
            FOut.append(QLatin1String("\r\n"));
            break;
        default:
            break;
        }
    }

    void SkipBinary(std::int64_t count)
    {
        if (count <= 0)
            return;
        // The count is clamped to the bytes left, so a count past the end stops at FEnd.
        FPos += std::min<std::int64_t>(count, FEnd - FPos);
    }

    // This only marks the code page for recomputing; the switch happens at the next text byte.
    void SetDocumentCodePage(int cp)
    {
        FDocCp = cp;
        FCpDirty = true;
    }

    void ParagraphEnd()
    {
        FOut.append(QLatin1String("\r\n"));
        // Run compares the output size with this value to drop a final paragraph mark.
        FLastParEnd = FOut.size();
    }

    void PutChar(char16_t ch)
    {
        // Bytes buffered earlier are decoded first, so the output keeps the document's order.
        FlushPending();
        FOut.append(QChar(ch));
    }

    void PutByte(unsigned char b)
    {
        if (FCpDirty)
            UpdateCodePage();
        if (FMultiByte) {
            // The first byte of a run fixes its code page. UpdateCodePage flushes on any change,
            // so each run has a single code page.
            if (FPending.isEmpty())
                FPendingCp = FCp;
            FPending.append(static_cast<char>(b));
            return;
        }
        FOut.append(QChar((*FTable)[b]));
    }

    void UpdateCodePage()
    {
        FCpDirty = false;
        // The group's font if it has selected one, else the font named by \deff.
        const int font = FStack.back().Font >= 0 ? FStack.back().Font : FDefaultFont;
        int cp = 0;
        if (font >= 0) {
            const auto it = FFonts.constFind(font);
            if (it != FFonts.constEnd())
                cp = it->Cpg > 0 ? it->Cpg : it->CharsetCp;
        }
        // A font with no table entry, or with neither \cpg nor a known charset, uses the document
        // code page.
        if (cp <= 0)
            cp = FDocCp;
        // The requested number is compared before 1252 is substituted, so asking for the same page
        // again does no work.
        if (cp == FRequestedCp)
            return;
        FRequestedCp = cp;
        if (CodePageName(cp).isEmpty())
            cp = 1252;
        // Bytes collected under the old code page are decoded with it before the switch.
        FlushPending();
        FCp = cp;
        FMultiByte = IsMultiByteCodePage(cp);
        // FTable points into FCodePages' map, whose entries never move.
        FTable = FMultiByte ? nullptr : &FCodePages.Table(cp);
    }

    // Lead and trail bytes of a double-byte character arrive as two \'hh;
    // they are collected and decoded together.
    void FlushPending()
    {
        if (FPending.isEmpty())
            return;
        FOut.append(FCodePages.DecodeMultiByte(FPendingCp, FPending));
        FPending.clear();
    }

    struct TFontInfo {
        int CharsetCp = 0;
        int Cpg = 0;
    };

    const char *FPos;
    const char *FEnd;
    std::vector<TGroupState> FStack;
    // The number of groups open beyond kMaxDepth; while it is above zero, all words except \bin
    // are ignored.
    std::size_t FOverflow = 0;
    bool FIgnorable = false; // \* seen; the next control word decides
    int FFallback = 0;       // fallback units still to drop after \u

    QString FOut;
    // The output size right after the last paragraph mark, or -1 if there is none.
    qsizetype FLastParEnd = -1;
    // The output size right after the last \cell tab, or -1 if there is none.
    qsizetype FLastCellTab = -1;

    int FDocCp = 1252;
    int FDefaultFont = -1;
    int FDefiningFont = -1;
    QHash<int, TFontInfo> FFonts;
    bool FCpDirty = true;
    int FRequestedCp = 0; // as the document asks; FCp is what we decode with
    int FCp = 1252;
    bool FMultiByte = false;
    // Null while the code page is multi-byte; then bytes go to FPending instead.
    const TByteTable *FTable = nullptr;
    TCodePages FCodePages;
    // Bytes of a multi-byte code page waiting to be decoded together.
    QByteArray FPending;
    int FPendingCp = 1252;
};

void AppendEscaped(QByteArray &out, const QString &text, bool cp1252Fallback)
{
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        // These three characters would otherwise open, close or escape RTF syntax.
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out.append('\\');
            out.append(static_cast<char>(ch));
        } else if (ch == u'\t') {
            out.append("\\tab ");
        } else if (ch >= 0x20 && ch < 0x7F) {
            out.append(static_cast<char>(ch));
        } else {
            // \u takes a signed 16-bit number; one fallback unit follows (\uc1).
            const int value = ch < 0x8000 ? ch : ch - 0x10000;
            out.append("\\u");
            out.append(QByteArray::number(value));
            // The fallback is shown to readers without Unicode: printable characters only.
            const int fallback = cp1252Fallback ? Windows1252PrintableByteOf(ch) : -1;
            if (fallback >= 0) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\'");
                out.append(hex[fallback >> 4]);
                out.append(hex[fallback & 15]);
            } else {
                out.append('?');
            }
        }
    }
}

} // namespace

void TRtfRef::LoadRtf(const QByteArray &document)
{
    // Each call replaces the text of any earlier load.
    FText = TRtfReader(document).Run();
}

void TRtfRef::SetFont(const TDisplayFont &font)
{
    FFont = font;
    FHasFont = true;
}

void TRtfRef::SetLines(const QStringList &lines)
{
    FLines = lines;
}

QByteArray TRtfRef::SaveRtf() const
{
    // The charset is clamped into the range \fcharset takes.
    const int charset = FHasFont ? std::clamp(FFont.Charset, 0, 255) : 0;
    const int fontCp = CharsetCodePage(charset);
    // Fallback bytes are read in the font's code page by readers without
    // Unicode; only give 1252 bytes where that is the code page they meet.
    const bool cp1252Fallback = fontCp == 0 || fontCp == 1252;

    QString face = FHasFont ? FFont.Name : QString();
    // ';' ends a font name in the font table, so it is removed, along with control characters.
    face.removeIf([](QChar c) { return c == u';' || c.unicode() < 0x20; });
    if (face.trimmed().isEmpty())
        face = QStringLiteral("Arial");

    QByteArray out;
    out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset");
    out.append(QByteArray::number(charset));
    out.append(' ');
    AppendEscaped(out, face, cp1252Fallback);
    out.append(";}}\r\n");

    // System colour constants have no RGB value; the reader's automatic
    // colour is what they mean.
    const bool rgb = FHasFont && (static_cast<std::uint32_t>(FFont.Color) & 0xFF000000u) == 0;
    if (rgb) {
        const auto c = static_cast<std::uint32_t>(FFont.Color);
        // The empty first entry is the automatic colour, so \cf1 refers to this one.
        out.append("{\\colortbl ;\\red" + QByteArray::number(c & 0xFF) + "\\green" +
                   QByteArray::number((c >> 8) & 0xFF) + "\\blue" + QByteArray::number((c >> 16) & 0xFF) + ";}\r\n");
    }

    out.append("\\pard\\plain\\f0");
    if (FHasFont) {
        if (FFont.Size > 0)
            out.append("\\fs" + QByteArray::number(2 * std::min(FFont.Size, 1638)));
        if (rgb)
            out.append("\\cf1");
        if (FFont.Bold)
            out.append("\\b");
        if (FFont.Italic)
            out.append("\\i");
        if (FFont.Underline)
            out.append("\\ul");
        if (FFont.StrikeOut)
            out.append("\\strike");
    }
    // The space ends the last control word, so the first line's text cannot join its name.
    out.append(' ');

    qsizetype size = 0;
    for (const QString &line : FLines)
        size += line.size() + 8;
    out.reserve(out.size() + size + 4);
    // Every line ends with \par; the reader takes the final mark as the end of
    // the last line, so no empty line appears behind it.
    for (const QString &line : FLines) {
        AppendEscaped(out, line, cp1252Fallback);
        out.append("\\par\r\n");
    }
    // This brace closes the outer group opened by "{\rtf1".
    out.append("}\r\n");
    return out;
}
