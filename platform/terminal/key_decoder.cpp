#include "platform/terminal/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/utf8.h"

namespace mv {

namespace {

constexpr char kEsc = '\x1b';
constexpr int kExtended = key::kExtendedBase;

// No key sequence is this long; a CSI or SS3 that is still going at this length is not a
// key: what is held is dropped and the rest of it skipped as it comes, so a stray Esc [
// followed by a long run of digits is neither held nor read as keys.
constexpr std::size_t kMaxSequenceLength = 32;

// Modifier bits of the xterm modifier parameter (parameter value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

// Scan codes of one key alone and with Shift, Ctrl and Alt, as an enhanced keyboard's BIOS
// reports them. The grey cursor keys give the same code with and without Shift.
struct ScanCodes {
  int plain, shift, ctrl, alt;
};

constexpr ScanCodes kHome{71, 71, 119, 151};
constexpr ScanCodes kUp{72, 72, 141, 152};
constexpr ScanCodes kPgUp{73, 73, 132, 153};
constexpr ScanCodes kLeft{75, 75, 115, 155};
constexpr ScanCodes kRight{77, 77, 116, 157};
constexpr ScanCodes kEnd{79, 79, 117, 159};
constexpr ScanCodes kDown{80, 80, 145, 160};
constexpr ScanCodes kPgDn{81, 81, 118, 161};
constexpr ScanCodes kIns{82, 82, 146, 162};
constexpr ScanCodes kDel{83, 83, 147, 163};
constexpr ScanCodes kF11{133, 135, 137, 139};
constexpr ScanCodes kF12{134, 136, 138, 140};

constexpr ScanCodes FunctionKey(int n) {  // F1..F12
  if (n == 11) return kF11;
  if (n == 12) return kF12;
  return {58 + n, 83 + n, 93 + n, 103 + n};
}

// The modifier bits of an xterm modifier parameter (1 or absent: none).
int ModifierBits(int parameter) {
  return parameter > 1 ? parameter - 1 : 0;
}

int KeyCode(const ScanCodes& key, int bits) {
  int scan = key.plain;
  if (bits & kCtrl) {
    scan = key.ctrl;
  } else if (bits & (kAlt | kMeta)) {
    scan = key.alt;
  } else if (bits & kShift) {
    scan = key.shift;
  }
  return kExtended + scan;
}

// Parameters of a CSI or SS3 sequence; absent or empty ones are 0.
struct Parameters {
  std::vector<int> values;
  bool plain = true;  // only digits and ';' (no private marker, no sub-parameters)

  int at(std::size_t i) const { return i < values.size() ? values[i] : 0; }
};

Parameters ParseParameters(std::string_view text) {
  Parameters result;
  int value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      result.values.push_back(value);
      value = 0;
    } else {
      result.plain = false;
    }
  }
  if (!text.empty()) result.values.push_back(value);
  return result;
}

// The keys of the Esc [ n ~ family (also rxvt's n ^, n $, n @ forms) by their number;
// `extra` are modifier bits the number itself implies. F13..F20 are Shift+F3..Shift+F10 on
// the linux console and rxvt.
struct TildeEntry {
  int number;
  ScanCodes key;
  int extra;
};

constexpr TildeEntry kTildeKeys[] = {
    {1, kHome, 0},
    {2, kIns, 0},
    {3, kDel, 0},
    {4, kEnd, 0},
    {5, kPgUp, 0},
    {6, kPgDn, 0},
    {7, kHome, 0},
    {8, kEnd, 0},
    {11, FunctionKey(1), 0},
    {12, FunctionKey(2), 0},
    {13, FunctionKey(3), 0},
    {14, FunctionKey(4), 0},
    {15, FunctionKey(5), 0},
    {17, FunctionKey(6), 0},
    {18, FunctionKey(7), 0},
    {19, FunctionKey(8), 0},
    {20, FunctionKey(9), 0},
    {21, FunctionKey(10), 0},
    {23, FunctionKey(11), 0},
    {24, FunctionKey(12), 0},
    {25, FunctionKey(3), kShift},
    {26, FunctionKey(4), kShift},
    {28, FunctionKey(5), kShift},
    {29, FunctionKey(6), kShift},
    {31, FunctionKey(7), kShift},
    {32, FunctionKey(8), kShift},
    {33, FunctionKey(9), kShift},
    {34, FunctionKey(10), kShift},
};

// `extra` are modifier bits implied by the final byte.
std::optional<int> TildeKey(const Parameters& params, int extra) {
  const int bits = ModifierBits(params.at(1)) | extra;
  for (const TildeEntry& entry : kTildeKeys) {
    if (entry.number == params.at(0)) return KeyCode(entry.key, bits | entry.extra);
  }
  return std::nullopt;
}

// Cursor and function keys named by a final letter (CSI or SS3).
std::optional<int> LetterKey(char final, int bits) {
  switch (final) {
    case 'A':
      return KeyCode(kUp, bits);
    case 'B':
      return KeyCode(kDown, bits);
    case 'C':
      return KeyCode(kRight, bits);
    case 'D':
      return KeyCode(kLeft, bits);
    case 'H':
      return KeyCode(kHome, bits);
    case 'F':
      return KeyCode(kEnd, bits);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return KeyCode(FunctionKey(final - 'P' + 1), bits);
    case 'Z':
      return key::kShiftTab;
    default:
      return std::nullopt;
  }
}

// rxvt's shifted (CSI a..d) and controlled (SS3 a..d) cursor keys.
std::optional<int> RxvtArrow(char final, int bits) {
  switch (final) {
    case 'a':
      return KeyCode(kUp, bits);
    case 'b':
      return KeyCode(kDown, bits);
    case 'c':
      return KeyCode(kRight, bits);
    case 'd':
      return KeyCode(kLeft, bits);
    default:
      return std::nullopt;
  }
}

std::optional<int> CsiKey(const Parameters& params, char final) {
  if (!params.plain) return std::nullopt;
  switch (final) {
    case '~':
      return TildeKey(params, 0);
    case '^':
      return TildeKey(params, kCtrl);
    case '$':
      return TildeKey(params, kShift);
    case '@':
      return TildeKey(params, kCtrl | kShift);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return RxvtArrow(final, kShift);
    default:
      return LetterKey(final, ModifierBits(params.at(1)));
  }
}

// SS3 forms: cursor keys and F1-F4 (some terminals put a modifier parameter before the
// final letter), rxvt's Ctrl+arrows, and the keypad in application mode.
std::optional<int> Ss3Key(const Parameters& params, char final) {
  if (!params.plain) return std::nullopt;
  const int bits = params.values.empty() ? 0 : ModifierBits(params.values.back());
  if (final >= 'a' && final <= 'd') return RxvtArrow(final, kCtrl);
  if (params.values.empty()) {
    if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
    switch (final) {
      case 'M':
        return '\r';
      case 'X':
        return '=';
      case 'j':
        return '*';
      case 'k':
        return '+';
      case 'l':
        return ',';
      case 'm':
        return '-';
      case 'n':
        return '.';
      case 'o':
        return '/';
      default:
        break;
    }
  }
  return LetterKey(final, bits);
}

// Alt with an ordinary key, as the PC codes it: the scan code of the key that carries the
// character on a US keyboard (either case of a letter), else key::kAltOther.
int AltKey(int character) {
  // Keys of one row of the keyboard and the scan code of the first.
  struct KeyRow {
    std::string_view characters;
    int first_scan;
  };
  static constexpr KeyRow kRows[] = {
      {"qwertyuiop", 0x10},
      {"asdfghjkl;'`", 0x1E},
      {"\\zxcvbnm,./", 0x2B},
      {"1234567890-=", 0x78},
  };
  switch (character) {
    case key::kBackspace:
    case 0x7f:
      return key::kAltBackspace;
    case key::kTab:
      return key::kAltTab;
    case key::kEnter:
      return key::kAltEnter;
    default:
      break;
  }
  if (character < 0 || character >= 0x80) return key::kAltOther;
  char c = static_cast<char>(character);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const KeyRow& row : kRows) {
    const std::size_t at = row.characters.find(c);
    if (at != std::string_view::npos) return kExtended + row.first_scan + static_cast<int>(at);
  }
  return key::kAltOther;
}

// A decoded key with Alt held as well (rxvt sends Alt+Up as Esc, then the Up sequence).
// A key that already carries Ctrl or Alt keeps its code, as KeyCode() gives Ctrl the lead.
int WithAlt(int key) {
  if (key < kExtended) return AltKey(key);
  static constexpr ScanCodes kKeys[] = {
      kHome,          kUp,
      kPgUp,          kLeft,
      kRight,         kEnd,
      kDown,          kPgDn,
      kIns,           kDel,
      FunctionKey(1), FunctionKey(2),
      FunctionKey(3), FunctionKey(4),
      FunctionKey(5), FunctionKey(6),
      FunctionKey(7), FunctionKey(8),
      FunctionKey(9), FunctionKey(10),
      kF11,           kF12,
  };
  for (const ScanCodes& codes : kKeys) {
    if (key == kExtended + codes.plain || key == kExtended + codes.shift)
      return kExtended + codes.alt;
    if (key == kExtended + codes.ctrl || key == kExtended + codes.alt) return key;
  }
  return key::kAltOther;
}

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7e;
}
// Parameter and intermediate bytes: what may stand between a CSI and its final byte.
bool IsInsideCsi(char c) {
  return c >= 0x20 && c <= 0x3f;
}
bool IsParameter(char c) {
  return c >= 0x30 && c <= 0x3f;
}

// What the bytes at the start of a buffer are.
struct Match {
  enum Kind {
    kKey,         // a key of `length` bytes
    kSwallow,     // `length` bytes that mean no key: a complete sequence or one cut short
    kLongCsi,     // `length` bytes of a CSI longer than any key: swallowed up to its end
    kString,      // the `length` bytes that open a control string (DCS, or OSC when
                  // `key` is 1): swallowed up to its terminator
    kIncomplete,  // may still become a sequence
    kNone,        // not a sequence
  };
  Kind kind = kNone;
  std::size_t length = 0;
  int key = 0;
};

Match KeyOrSwallow(std::optional<int> key, std::size_t length) {
  if (key) return {Match::kKey, length, *key};
  return {Match::kSwallow, length, 0};
}

// `in` starts with Esc [. A byte that cannot stand in a CSI (a control, another Esc) cuts it:
// what came before is swallowed and the byte read afresh.
Match MatchCsi(std::string_view in) {
  if (in.size() < 3) return {Match::kIncomplete};
  if (in[2] == '[') {  // linux console: Esc [ [ A .. Esc [ [ E are F1..F5
    if (in.size() < 4) return {Match::kIncomplete};
    const char final = in[3];
    if (!IsFinal(final)) return {Match::kSwallow, 3};
    std::optional<int> key;
    if (final >= 'A' && final <= 'E') key = KeyCode(FunctionKey(final - 'A' + 1), 0);
    return KeyOrSwallow(key, 4);
  }
  std::size_t i = 2;
  while (i < in.size() && i < kMaxSequenceLength && IsParameter(in[i])) ++i;
  const std::string_view parameters = in.substr(2, i - 2);
  const bool private_marker = !parameters.empty() && parameters[0] >= '<';
  // rxvt ends its shifted keys with '$' (Esc [ 2 $), otherwise an intermediate byte.
  const bool dollar_final = i < in.size() && in[i] == '$' && !private_marker;
  bool plain = true;  // parameters, then intermediates, then the final byte
  if (!dollar_final) {
    while (i < in.size() && i < kMaxSequenceLength && IsInsideCsi(in[i])) {
      ++i;
      plain = false;
    }
  }
  if (i >= kMaxSequenceLength) return {Match::kLongCsi, i};
  if (i == in.size()) return {Match::kIncomplete};
  const char final = in[i];
  if (!dollar_final && !IsFinal(final)) return {Match::kSwallow, i};
  std::optional<int> key;
  if (plain) key = CsiKey(ParseParameters(parameters), final);
  return KeyOrSwallow(key, i + 1);
}

// `in` starts with Esc O.
Match MatchSs3(std::string_view in) {
  std::size_t i = 2;
  while (i < in.size() && i < kMaxSequenceLength &&
         ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'))
    ++i;
  if (i >= kMaxSequenceLength) return {Match::kLongCsi, i};
  if (i == in.size()) return {Match::kIncomplete};
  const char final = in[i];
  if (!IsFinal(final)) return {Match::kSwallow, i};
  return KeyOrSwallow(Ss3Key(ParseParameters(in.substr(2, i - 2)), final), i + 1);
}

struct TableMatch {
  Match best;   // the longest of the sequences that the bytes start with
  bool longer;  // the bytes are a proper prefix of a longer one
};

TableMatch MatchTable(const std::vector<KeySequence>& sequences, std::string_view in) {
  Match best;
  bool longer = false;
  for (const auto& [bytes, key] : sequences) {
    if (in.size() >= bytes.size()) {
      if (bytes.size() > best.length && in.substr(0, bytes.size()) == bytes) {
        best = {Match::kKey, bytes.size(), key};
      }
    } else if (std::string_view(bytes).substr(0, in.size()) == in) {
      longer = true;
    }
  }
  return {best, longer};
}

// A key sequence at the start of `in` (which starts with Esc): the terminal's own, then the
// built-in CSI and SS3 forms. With `final`, nothing more is coming.
Match MatchSequence(const std::vector<KeySequence>& sequences, std::string_view in, bool final) {
  const TableMatch own = MatchTable(sequences, in);
  if (own.longer && !final) return {Match::kIncomplete};
  if (own.best.kind != Match::kNone) return own.best;
  if (in.size() < 2) return {final ? Match::kNone : Match::kIncomplete};
  if (in[1] == '[') return MatchCsi(in);
  if (in[1] == 'O') return MatchSs3(in);
  return {};
}

// What `in` (which starts with Esc) is: a key sequence, a control string, Alt with a key,
// or the Esc key.
Match MatchEscape(const std::vector<KeySequence>& sequences, std::string_view in, bool final) {
  const Match sequence = MatchSequence(sequences, in, final);
  if (sequence.kind != Match::kNone) return sequence;
  const Match esc{Match::kKey, 1, key::kEsc};
  if (in.size() < 2) return esc;
  const char next = in[1];
  if (next == 'P') return {Match::kString, 2, 0};
  if (next == ']') return {Match::kString, 2, 1};
  if (next == kEsc) {
    // Esc Esc is two Esc keys, unless the second one starts a key sequence: that is the
    // key with Alt.
    Match inner = MatchSequence(sequences, in.substr(1), final);
    switch (inner.kind) {
      case Match::kKey:
        return {Match::kKey, inner.length + 1, WithAlt(inner.key)};
      case Match::kSwallow:
      case Match::kLongCsi:
        ++inner.length;
        return inner;
      case Match::kIncomplete:
        return inner;
      default:
        return esc;
    }
  }
  if (static_cast<unsigned char>(next) < 0x80) return {Match::kKey, 2, AltKey(next)};
  const Utf8Char utf8 = DecodeUtf8Char(in.substr(1));
  if (utf8.status == Utf8Char::Status::kIncomplete && !final) return {Match::kIncomplete};
  if (utf8.status == Utf8Char::Status::kValid) return {Match::kKey, utf8.length + 1, key::kAltOther};
  return esc;  // then the broken character, which is dropped
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminal_sequences) {
  // Only sequences that start with Esc: a single control byte (some entries give ^H for
  // the left arrow) is an ordinary key.
  for (auto& sequence : terminal_sequences) {
    if (sequence.first.size() >= 2 && sequence.first[0] == kEsc) {
      sequences_.push_back(std::move(sequence));
    }
  }
}

void KeyDecoder::feed(const char* bytes, std::size_t count) {
  pending_.append(bytes, count);
  decode(false);
}

std::optional<int> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::waiting() const {
  return !pending_.empty() || skipping_ != Skipping::kNothing;
}

void KeyDecoder::expire() {
  decode(true);
}

void KeyDecoder::clear() {
  pending_.clear();
  keys_.clear();
  skipping_ = Skipping::kNothing;
}

// Drops the bytes of the sequence being skipped from `pos` on; false when the held bytes
// end where the next byte decides (an Esc that may start the string terminator).
bool KeyDecoder::skip(std::string_view in, std::size_t& pos, bool final) {
  while (pos < in.size() && skipping_ != Skipping::kNothing) {
    const char c = in[pos];
    if (skipping_ == Skipping::kCsiRest) {
      if (IsInsideCsi(c)) {
        ++pos;
        continue;
      }
      if (IsFinal(c)) ++pos;  // else the byte cuts the sequence and is read afresh
      skipping_ = Skipping::kNothing;
    } else if (c == kEsc) {
      if (pos + 1 == in.size()) {
        if (!final) return false;
        ++pos;  // a terminator cut short
      } else if (in[pos + 1] == '\\') {
        pos += 2;  // Esc \ is the string terminator
      }
      // (An Esc before anything else ends the string and starts what follows.)
      skipping_ = Skipping::kNothing;
    } else if (c == '\x18' || c == '\x1a' || (c == '\x07' && skipping_ == Skipping::kOsc)) {
      ++pos;  // CAN and SUB cancel a string; BEL ends an OSC as xterm's do
      skipping_ = Skipping::kNothing;
    } else {
      ++pos;
    }
  }
  return true;
}

// Decodes the held bytes from the front. Without `final`, stops at bytes that may still
// grow into a sequence or character and keeps them; with it, takes them as they stand: a
// lone Esc is the Esc key, a sequence cut short is dropped.
void KeyDecoder::decode(bool final) {
  const std::string_view in(pending_);
  std::size_t pos = 0;
  while (pos < in.size()) {
    if (!skip(in, pos, final)) break;
    if (pos == in.size()) break;
    const std::string_view rest = in.substr(pos);
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == static_cast<unsigned char>(kEsc)) {
      Match match = MatchEscape(sequences_, rest, final);
      if (match.kind == Match::kIncomplete) {
        if (!final) break;
        match = {Match::kSwallow, rest.size()};
      }
      if (match.kind == Match::kKey) keys_.push_back(match.key);
      if (match.kind == Match::kLongCsi) skipping_ = Skipping::kCsiRest;
      if (match.kind == Match::kString) skipping_ = match.key ? Skipping::kOsc : Skipping::kString;
      pos += match.length;
    } else if (c < 0x80) {
      int key = c;
      if (c == 0x7f) key = 8;  // Backspace as DEL
      if (c == 0) key = key::kCtrlAt;
      keys_.push_back(key);
      ++pos;
    } else {
      const Utf8Char utf8 = DecodeUtf8Char(rest);
      if (utf8.status == Utf8Char::Status::kIncomplete && !final) break;
      if (utf8.status == Utf8Char::Status::kValid) {
        // Only glyphs of 0x80 and above: a glyph of a control code (U+2190 is the glyph of
        // Esc) typed or pasted is not that control key.
        const std::optional<uint8_t> byte = UnicodeToCp437(utf8.ch);
        if (byte && *byte >= 0x80) keys_.push_back(*byte);
        pos += utf8.length;
      } else {
        ++pos;  // invalid or cut short: dropped
      }
    }
  }
  pending_.erase(0, pos);
  // Nothing more is coming: a string or CSI being skipped ends here.
  if (final) skipping_ = Skipping::kNothing;
}

}  // namespace mv
