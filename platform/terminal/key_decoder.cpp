#include "platform/terminal/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/utf8.h"

namespace mv {

namespace {

constexpr char kEsc = '\x1b';
constexpr int kExtended = key::kExtendedBase;

// No key sequence is this long; held bytes that are still "incomplete" at this length are
// not a sequence, so a stray Esc [ followed by a long run of digits is not held forever.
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

// The key of the Esc [ n ~ family (also rxvt's n ^, n $, n @ forms); `extra` are modifier
// bits implied by the final byte.
std::optional<int> TildeKey(const Parameters& params, int extra) {
  const int bits = ModifierBits(params.at(1)) | extra;
  const int n = params.at(0);
  switch (n) {
    case 1:
    case 7:
      return KeyCode(kHome, bits);
    case 2:
      return KeyCode(kIns, bits);
    case 3:
      return KeyCode(kDel, bits);
    case 4:
    case 8:
      return KeyCode(kEnd, bits);
    case 5:
      return KeyCode(kPgUp, bits);
    case 6:
      return KeyCode(kPgDn, bits);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return KeyCode(FunctionKey(n - 10), bits);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return KeyCode(FunctionKey(n - 11), bits);
    case 23:
    case 24:
      return KeyCode(FunctionKey(n - 12), bits);
    // F13..F20 are Shift+F3..Shift+F10 on the linux console and rxvt.
    case 25:
    case 26:
      return KeyCode(FunctionKey(n - 22), bits | kShift);
    case 28:
    case 29:
      return KeyCode(FunctionKey(n - 23), bits | kShift);
    case 31:
    case 32:
    case 33:
    case 34:
      return KeyCode(FunctionKey(n - 24), bits | kShift);
    default:
      return std::nullopt;
  }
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

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool IsParameter(char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool IsIntermediate(char c) {
  return c >= 0x20 && c <= 0x2f;
}

// What the bytes at the start of a buffer are.
struct Match {
  enum Kind {
    kKey,         // a key of `length` bytes
    kSwallow,     // a complete sequence of `length` bytes that means no key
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

// `in` starts with Esc [.
Match MatchCsi(std::string_view in) {
  if (in.size() < 3) return {Match::kIncomplete};
  if (in[2] == '[') {  // linux console: Esc [ [ A .. Esc [ [ E are F1..F5
    if (in.size() < 4) return {Match::kIncomplete};
    const char final = in[3];
    if (!IsFinal(final)) return {};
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
  bool intermediates = false;
  if (!dollar_final) {
    while (i < in.size() && i < kMaxSequenceLength && IsIntermediate(in[i])) {
      ++i;
      intermediates = true;
    }
  }
  if (i >= kMaxSequenceLength) return {};
  if (i == in.size()) return {Match::kIncomplete};
  const char final = in[i];
  if (!dollar_final && !IsFinal(final)) return {};
  std::optional<int> key;
  if (!intermediates) key = CsiKey(ParseParameters(parameters), final);
  return KeyOrSwallow(key, i + 1);
}

// `in` starts with Esc O.
Match MatchSs3(std::string_view in) {
  std::size_t i = 2;
  while (i < in.size() && i < kMaxSequenceLength &&
         ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'))
    ++i;
  if (i >= kMaxSequenceLength) return {};
  if (i == in.size()) return {Match::kIncomplete};
  const char final = in[i];
  if (!IsFinal(final)) return {};
  return KeyOrSwallow(Ss3Key(ParseParameters(in.substr(2, i - 2)), final), i + 1);
}

Match MatchBuiltIn(std::string_view in) {
  if (in.size() < 2) return {Match::kIncomplete};
  if (in[1] == '[') return MatchCsi(in);
  if (in[1] == 'O') return MatchSs3(in);
  return {};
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
  return !pending_.empty();
}

void KeyDecoder::expire() {
  decode(true);
}

void KeyDecoder::clear() {
  pending_.clear();
  keys_.clear();
}

// Decodes the held bytes from the front. Without `final`, stops at bytes that may still
// grow into a sequence or character and keeps them; with it, takes them as they stand.
void KeyDecoder::decode(bool final) {
  const std::string_view in(pending_);
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::string_view rest = in.substr(pos);
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == static_cast<unsigned char>(kEsc)) {
      const TableMatch own = MatchTable(sequences_, rest);
      if (own.longer && !final) break;
      Match match = own.best;
      if (match.kind == Match::kNone) match = MatchBuiltIn(rest);
      if (match.kind == Match::kIncomplete && !final) break;
      if (match.kind == Match::kKey) {
        keys_.push_back(match.key);
      } else if (match.kind != Match::kSwallow) {
        // A lone Esc, or one that starts no sequence: the Esc key, then the rest as keys.
        keys_.push_back(27);
        match.length = 1;
      }
      pos += match.length;
    } else if (c < 0x80) {
      int key = c;
      if (c == 0x7f) key = 8;  // Backspace as DEL
      if (c == 0) key = key::kCtrlAt;
      keys_.push_back(key);
      ++pos;
    } else {
      const Utf8Char utf8 = DecodeUtf8Char(rest);
      if (utf8.status == Utf8Char::Status::Incomplete && !final) break;
      if (utf8.status == Utf8Char::Status::Valid) {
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
}

}  // namespace mv
