/*
 * Checks how a stream of terminal bytes becomes key codes, and which key sequences are read from a
 * terminfo entry. Bytes go in through feed() and finished keys come out of next(); waiting() tells
 * that the bytes at the end may still grow into something longer. Then expire() settles those
 * bytes as they stand, and clear() drops them along with keys not yet taken. One table holds
 * complete input, which must decode the same however it is split; another holds input cut short,
 * which needs expire(). The terminfo tests work through the current terminal that libtinfo keeps
 * for the whole process.
 */
#include "platform/terminal/key_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/terminal/terminfo.h"

// Just what the terminfo test needs from libtinfo; term.h's capability macros stay out.
extern "C" {
// Left incomplete, as only pointers to it are passed around. C linkage carries no parameter types,
// so a declaration here that differs from the library's would still link.
struct term;
int setupterm(const char* name, int fd, int* error);
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

namespace mv {
namespace {

using namespace key;
constexpr int kCtrlSpace = kCtrlAt;

// Sequences of a terminal that the built-in forms do not know (an hp-style Esc p for F1, a
// sun-style Esc [ 224 z for F2), handed to the decoder as terminfo would.
const std::vector<KeySequence> kTerminalSequences = {{"\x1bp", kF1}, {"\x1b[224z", kF2}};

// Takes keys until next() has none. An empty result does not mean that the decoder is empty: bytes
// it still waits on stay inside.
std::vector<int> TakeKeys(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

// A literal passed here ends at its first NUL when it becomes a std::string; to feed that byte,
// build the string with a length.
void Feed(KeyDecoder& decoder, const std::string& bytes) {
  decoder.feed(bytes.data(), bytes.size());
}

std::string Printable(const std::string& bytes) {
  std::string out;
  // The unsigned type matters: as a negative char, 0xc3 would pass the test for being below 0x20
  // and then index the digit table below its start. As it is, 0xc3 gives the digits c (12) and 3.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Feeds `bytes` cut at the given positions (ascending) and returns every key decoded.
std::vector<int> DecodeInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts,
                                bool* left_waiting) {
  // A new decoder for each call, so that no split can inherit held bytes from the one before.
  KeyDecoder decoder(kTerminalSequences);
  std::vector<int> keys;
  std::size_t from = 0;
  auto feed_to = [&](std::size_t to) {
    decoder.feed(bytes.data() + from, to - from);
    from = to;
    // Keys are taken after every piece, not just at the end, so a key given out too early shows up
    // in the result. If \x1b[A is cut after its first byte, a hasty Esc would appear before the
    // arrow's remains.
    const std::vector<int> more = TakeKeys(decoder);
    keys.insert(keys.end(), more.begin(), more.end());
  };
  for (std::size_t cut : cuts) feed_to(cut);
  // The rest after the last cut, or the whole input when there are no cuts.
  feed_to(bytes.size());
  *left_waiting = decoder.waiting();
  return keys;
}

struct DecodeCase {
  const char* kind;
  std::string bytes;
  // Characters are expected as code page 437 codes, so UTF-8 \xc3\xa9 gives 0x82. A character
  // without such a code, or whose glyph belongs to a control code, gives no key.
  std::vector<int> keys;
};

// Complete input: decoded without any expire(), however the bytes are split.
TEST(KeyDecoderTest, DecodesTerminalSequencesInAnySplit) {
  // xterm's modifier parameter is one plus the sum of shift 1, alt 2 and ctrl 4, so 2 is shift, 3
  // alt, 5 ctrl and 6 ctrl with shift; where ctrl is among them, the ctrl key is expected. rxvt
  // marks the same with the last byte: ^ for ctrl, $ for shift, @ for both. Rows for swallowed
  // input end in a plain x, which shows that decoding resumes right after the dropped bytes and
  // that none of them leaks out as a key. An Esc or a control inside an unfinished sequence drops
  // that sequence but keeps its own meaning.
  const std::vector<DecodeCase> cases = {
      {"xterm", "\x1b[A", {kUp}},
      {"xterm", "\x1b[B", {kDown}},
      {"xterm", "\x1b[C", {kRight}},
      {"xterm", "\x1b[D", {kLeft}},
      {"xterm", "\x1b[H", {kHome}},
      {"xterm", "\x1b[F", {kEnd}},
      {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", {kUp, kDown, kRight, kLeft, kHome, kEnd}},
      {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {kF1, kF2, kF3, kF4}},
      {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
      {"xterm", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kHome, kEnd, kHome, kEnd}},
      {"xterm", "\x1b[15~\x1b[17~\x1b[21~", {kF5, kF6, kF10}},
      {"xterm", "\x1b[23~\x1b[24~", {kF11, kF12}},
      {"xterm", "\x1b[1;5C\x1b[1;5D", {kCtrlRight, kCtrlLeft}},
      {"xterm", "\x1b[1;5H\x1b[1;5F", {kCtrlHome, kCtrlEnd}},
      {"xterm", "\x1b[1;5A\x1b[1;5B", {kCtrlUp, kCtrlDown}},
      {"xterm", "\x1b[5;5~\x1b[6;5~", {kCtrlPgUp, kCtrlPgDn}},
      {"xterm", "\x1b[2;5~\x1b[3;5~", {kCtrlIns, kCtrlDel}},
      {"xterm shift arrow is the arrow", "\x1b[1;2A", {kUp}},
      {"xterm ctrl+shift is ctrl", "\x1b[1;6C", {kCtrlRight}},
      {"xterm alt", "\x1b[1;3A", {kAltUp}},
      {"xterm shift F1", "\x1b[1;2P", {kShiftF1}},
      {"xterm ctrl F5", "\x1b[15;5~", {kCtrlF5}},
      {"xterm", "\x1b[Z", {kShiftTab}},
      {"rxvt", "\x1b[5^\x1b[6^", {kCtrlPgUp, kCtrlPgDn}},
      {"rxvt", "\x1b[7~\x1b[8~", {kHome, kEnd}},
      {"rxvt", "\x1b[7^\x1b[8^", {kCtrlHome, kCtrlEnd}},
      {"rxvt", "\x1b[a\x1b[b\x1b[c\x1b[d", {kUp, kDown, kRight, kLeft}},
      {"rxvt", "\x1bOa\x1bOb\x1bOc\x1bOd", {kCtrlUp, kCtrlDown, kCtrlRight, kCtrlLeft}},
      {"rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {kF1, kF2, kF3, kF4}},
      {"rxvt shifted", "\x1b[2$\x1b[23$\x1b[25~", {kIns, kShiftF11, kShiftF3}},
      {"rxvt ctrl+shift", "\x1b[5@", {kCtrlPgUp}},
      {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {kF1, kF2, kF3, kF4, kF5}},
      {"linux",
       "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       {kHome, kIns, kDel, kEnd, kPgUp, kPgDn}},
      {"linux", "\x1b[17~", {kF6}},
      {"screen/tmux", "\x1bOA\x1b[1~\x1b[4~", {kUp, kHome, kEnd}},
      {"screen/tmux", "\x1b[1;5D\x1b[5;5~", {kCtrlLeft, kCtrlPgUp}},
      {"screen/tmux keypad", "\x1bOp\x1bOy\x1bOk\x1bOM", {'0', '9', '+', kEnter}},
      {"terminfo", "\x1bp", {kF1}},
      {"terminfo", "\x1b[224z", {kF2}},
      {"typed ahead",
       "a\x1b[Ab\x1bOP\r\x1b[5;5~\x1bp",
       {'a', kUp, 'b', kF1, kEnter, kCtrlPgUp, kF1}},
      {"alt+letter", "\x1bj\x1bn\x1bx", {kAltJ, kAltN, kAltX}},
      {"alt+letter with shift", "\x1bJ\x1bN\x1bX", {kAltJ, kAltN, kAltX}},
      // (Esc as \033 where a hex digit follows it.)
      {"alt+letter, the rows' ends", "\x1bq\033a\x1bz", {kAltQ, kAltA, kAltZ}},
      {"alt+digit", "\0331\0330\x1b=", {kAlt1, kAlt0, kAltEquals}},
      {"alt+punctuation", "\x1b`\x1b\\\x1b/", {kAltBackquote, kAltBackslash, kAltSlash}},
      {"alt+control key", "\x1b\r\x1b\t\x1b\x7f", {kAltEnter, kAltTab, kAltBackspace}},
      {"alt+key the PC has no code for",
       "\x1b!\x1b\x01\x1b\xc3\xa9",
       {kAltOther, kAltOther, kAltOther}},
      {"alt+key typed ahead", "a\x1bjb\x1b[B", {'a', kAltJ, 'b', kDown}},
      {"terminfo sequence before alt", "\x1bp", {kF1}},
      {"alt+sequence (rxvt)", "\x1b\x1b[A\x1b\x1bOA", {kAltUp, kAltUp}},
      {"alt+sequence (rxvt)", "\x1b\x1b[5~\x1b\x1b[15~", {Extended(153), Extended(108)}},
      {"alt+sequence with ctrl is ctrl", "\x1b\x1b[1;5A", {kCtrlUp}},
      {"esc before alt+sequence", "\x1b\x1b\x1b[A", {kEsc, kAltUp}},
      {"esc before alt+letter", "\x1b\x1bx", {kEsc, kAltX}},
      {"esc before a control string", "\x1b\x1b]0;t\x07x", {kEsc, 'x'}},
      {"osc swallowed, BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
      {"osc swallowed, ST", "\x1b]0;titel\x1b\\x", {'x'}},
      {"dcs swallowed", "\x1bP1$r0m\x1b\\x", {'x'}},
      {"dcs ended by the next sequence", "\x1bPab\x1b[Bx", {kDown, 'x'}},
      {"string cancelled", "\x1b]ab\x18x\x1bPcd\x1ay", {'x', 'y'}},
      {"cut off by the next sequence", "\x1b[1;5\x1b[B", {kDown}},
      {"cut off by the next sequence", "\x1b[\x1b[B\x1bO\x1b[B", {kDown, kDown}},
      {"cut off by the next sequence", "\x1b[[\x1bOB", {kDown}},
      {"cut off by a control", "\x1b[1\r", {kEnter}},
      {"cut off by a control", "\x1bO\t\x1b[[\r", {kTab, kEnter}},
      {"controls", "\x7f\x08\x01\r\n\t", {kBackspace, kBackspace, 1, kEnter, 10, kTab}},
      {"ctrl+space", std::string(1, '\0'), {kCtrlSpace}},
      {"unknown swallowed", "\x1b[200~x", {'x'}},
      {"unknown swallowed", "\x1b[?1;2cx", {'x'}},
      {"unknown swallowed", "\x1b[Ix", {'x'}},
      {"unknown swallowed", "\x1b[1;5:3Ax", {'x'}},
      {"unknown swallowed", "\x1b[27;5;9~x", {'x'}},
      {"unknown swallowed", "\x1b[ qx", {'x'}},
      {"unknown swallowed", "\x1b[[Zx", {'x'}},
      {"unknown swallowed", "\x1b[Gx", {'x'}},
      {"unknown swallowed", "\x1bOzx", {'x'}},
      {"longer than any key", "\x1b[" + std::string(40, '1') + "Ax", {'x'}},
      {"longer than any key", "\x1b[" + std::string(600, '1') + ";5Ax", {'x'}},
      {"longer than any key", "\x1b[?" + std::string(600, ';') + " qx", {'x'}},
      {"longer than any key", "\x1bO" + std::string(600, '1') + "Px", {'x'}},
      {"longer than any key, cut off", "\x1b[" + std::string(600, '1') + "\x1b[B", {kDown}},
      {"longer than any key, cut off", "\x1b[" + std::string(600, '1') + "\r", {kEnter}},
      {"utf-8", "\xc3\xa9\xc3\xbc\xc3\x87\xc3\x9f", {0x82, 0x81, 0x80, 0xe1}},
      {"utf-8 three bytes", "\xe2\x94\x82\xe2\x96\x91", {0xb3, 0xb0}},
      {"utf-8 no glyph", "a\xe2\x82\xac\xf0\x9f\x98\x80z", {'a', 'z'}},
      {"utf-8 glyph of a control code", "a\xe2\x86\x90\xe2\x98\xba\xe2\x99\xaaz", {'a', 'z'}},
      {"utf-8 invalid", "a\xff\x80\xc3(z", {'a', '(', 'z'}},
      {"utf-8 overlong", "a\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xafz", {'a', 'z'}},
      {"utf-8 surrogate, too large", "a\xed\xa0\x80\xf4\x90\x80\x80z", {'a', 'z'}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + Printable(c.bytes));
    // Starts as true so that the checks below pass only if the helper has really set it to false.
    bool waiting = true;
    EXPECT_EQ(DecodeInPieces(c.bytes, {}, &waiting), c.keys);
    EXPECT_FALSE(waiting);
    // Tries every cut that leaves two non-empty pieces, from after the first byte to before the
    // last.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(DecodeInPieces(c.bytes, {cut}, &waiting), c.keys);
      EXPECT_FALSE(waiting);
    }
    // Cuts after each byte but the last: the three bytes of \x1b[A give cuts 1 and 2. The test for
    // zero keeps the unsigned subtraction from wrapping on an empty row.
    std::vector<std::size_t> every_byte(c.bytes.size() > 0 ? c.bytes.size() - 1 : 0);
    for (std::size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = i + 1;
    EXPECT_EQ(DecodeInPieces(c.bytes, every_byte, &waiting), c.keys) << "byte by byte";
    EXPECT_FALSE(waiting);
  }
}

TEST(KeyDecoderTest, LoneEscWaitsThenIsEsc) {
  KeyDecoder decoder;
  Feed(decoder, "\x1b");
  EXPECT_TRUE(decoder.waiting());
  // The Esc is not given out yet, since it may begin a sequence or an Alt key.
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.expire();
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kEsc});
  // The next sequence is decoded afresh.
  Feed(decoder, "\x1b[A");
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kUp});
}

// Input that may still grow: held until expire(), then taken as it stands: a lone Esc is
// Esc, a sequence cut short is dropped. What comes after is decoded afresh.
TEST(KeyDecoderTest, ExpireTakesHeldBytesAsTheyStand) {
  // What is dropped depends on where the input stops. The Esc at the end of the unfinished osc row
  // is taken as the first half of its terminator and gives no key, while the Esc before a broken
  // UTF-8 character is kept and only the character is lost. Several Escs in a row each count as a
  // key.
  const std::vector<DecodeCase> cases = {
      {"lone esc", "\x1b", {kEsc}},
      {"two escs", "\x1b\x1b", {kEsc, kEsc}},
      {"three escs", "\x1b\x1b\x1b", {kEsc, kEsc, kEsc}},
      {"key then esc", "x\x1b", {'x', kEsc}},
      {"csi start", "\x1b[", {}},
      {"csi parameters", "\x1b[1;5", {}},
      {"csi parameters after a key", "\x1b[B\x1b[1;5", {kDown}},
      {"ss3 start", "\x1bO", {}},
      {"ss3 parameter", "\x1bO5", {}},
      {"linux start", "\x1b[[", {}},
      {"alt+csi start", "\x1b\x1b[", {}},
      {"prefix of a terminfo sequence", "\x1b[224", {}},
      {"longer than any key", "\x1b[" + std::string(600, '1'), {}},
      {"osc", "\x1b]0;titel", {}},
      {"osc start", "\x1b]", {}},
      {"osc, terminator cut short", "\x1b]0;titel\x1b", {}},
      {"dcs", "\x1bP1$r", {}},
      {"esc then utf-8 cut short", "\x1b\xc3", {kEsc}},
      {"utf-8 cut short", "a\xe2\x94", {'a'}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + Printable(c.bytes));
    KeyDecoder decoder(kTerminalSequences);
    Feed(decoder, c.bytes);
    EXPECT_TRUE(decoder.waiting());
    // Keys finished before the wait are taken first and those that expire() releases are added
    // behind them. The comparison is on the joined list, so it checks the order but not which side
    // a key came from.
    std::vector<int> keys = TakeKeys(decoder);
    decoder.expire();
    EXPECT_FALSE(decoder.waiting());
    const std::vector<int> rest = TakeKeys(decoder);
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, c.keys);
    // If parts of a sequence such as \x1b[1;5 were still held, this x would be swallowed as its
    // last byte.
    Feed(decoder, "x");
    EXPECT_EQ(TakeKeys(decoder), std::vector<int>{'x'}) << "afresh after the wait";
  }
}

TEST(KeyDecoderTest, TerminalSequencesComeBeforeBuiltInForms) {
  // This terminal's Esc [ 7 ~ is End, not rxvt's Home; and of two of its sequences where
  // one starts the other, the longer one is waited for.
  KeyDecoder decoder({{"\x1b[7~", kEnd}, {"\x1b[Q", kF5}, {"\x1b[Q\x1b[Q", kF6}});
  Feed(decoder, "\x1b[7~");
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kEnd});
  // Five of the six bytes of the kF6 sequence are now in. The first three already make kF5, but it
  // must be held back while the longer sequence is still possible.
  Feed(decoder, "\x1b[Q\x1b[");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{});
  Feed(decoder, "Q");
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kF6});
  Feed(decoder, "\x1b[Q");
  // With nothing more to come, the three held bytes are settled as kF5.
  decoder.expire();
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kF5});
}

TEST(KeyDecoderTest, TerminalSequenceThatIsNotAnEscapeSequenceIsIgnored) {
  // Some entries give ^H for the left arrow; Backspace must stay Backspace.
  KeyDecoder decoder({{"\x08", kLeft}, {"", kUp}});
  // The decoder was also given an empty sequence, which would match anywhere without using up a
  // byte; it must produce no kUp.
  Feed(decoder, "\x08");
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(TakeKeys(decoder), std::vector<int>{kBackspace});
}

TEST(KeyDecoderTest, ClearDropsHeldBytesAndKeys) {
  KeyDecoder decoder;
  Feed(decoder, "ab\x1b");
  // Both kinds of content must go: the finished a and b that nobody has taken, and the Esc still
  // held.
  decoder.clear();
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.next(), std::nullopt);
  Feed(decoder, "[A");  // not the end of the dropped Esc
  EXPECT_EQ(TakeKeys(decoder), (std::vector<int>{'[', 'A'}));
}

TEST(KeyDecoderTest, LongTypedAheadInputKeepsEveryKeyInOrder) {
  std::string bytes;
  std::vector<int> expected;
  for (int i = 0; i < 20000; ++i) {
    bytes += static_cast<char>('a' + i % 26);
    // Each round adds nine bytes that make three keys: the letter, Ctrl+Left and 0x82. That comes
    // to 180000 bytes and 60000 keys, none of which is taken before all the input is in.
    bytes += "\x1b[1;5D\xc3\xa9";
    expected.insert(expected.end(), {'a' + i % 26, kCtrlLeft, 0x82});
  }
  KeyDecoder decoder;
  Feed(decoder, bytes);
  EXPECT_EQ(TakeKeys(decoder), expected);
  KeyDecoder byte_by_byte;
  // The same input with every sequence and every UTF-8 character cut at each byte, again without
  // taking keys in between.
  for (char c : bytes) byte_by_byte.feed(&c, 1);
  EXPECT_EQ(TakeKeys(byte_by_byte), expected);
}

// Loads a terminfo entry for the test's duration, leaving the previous one in place after.
class LoadedTerminal {
 public:
  // Setting no current terminal first returns the one in use, to be put back later, and makes sure
  // that a failed load leaves no older entry for the test to read by mistake.
  explicit LoadedTerminal(const char* name) : previous_(set_curterm(nullptr)) {
    const int fd = open("/dev/null", O_WRONLY);
    // Given a place for its error code, setupterm returns on failure; with a null pointer it would
    // print a message and exit the process.
    int error = 0;
    loaded_ = setupterm(name, fd, &error) == 0;
    // The descriptor is needed only while the entry is loaded; /dev/null keeps the test
    // independent of a real terminal.
    if (fd >= 0) close(fd);
  }
  ~LoadedTerminal() {
    // The previous terminal becomes current before this object's own is freed, so the library is
    // not left pointing at freed memory. Objects of this class must therefore end in the reverse
    // order of their creation.
    term* mine = set_curterm(previous_);
    if (mine != nullptr) del_curterm(mine);
  }
  bool loaded() const { return loaded_; }

 private:
  // Only kept to be put back; it is not freed here, and it may be null.
  term* previous_;
  bool loaded_ = false;
};

TEST(TerminfoKeySequencesTest, ReadsStandardAndExtendedKeys) {
  LoadedTerminal terminal("xterm");
  if (!terminal.loaded()) GTEST_SKIP() << "no xterm terminfo entry";
  const std::vector<KeySequence> sequences = TerminfoKeySequences();
  // A selection, not the full list: other sequences may be present too. The cursor keys are
  // expected in their Esc O form, as the entry lists them, and the ctrl combinations come from its
  // extended capabilities.
  const std::vector<KeySequence> expected = {
      {"\x1bOA", kUp},          {"\x1bOD", kLeft},        {"\x1b[6~", kPgDn},
      {"\x1b[3~", kDel},        {"\x1bOP", kF1},          {"\x1b[24~", kF12},
      {"\x1b[Z", kShiftTab},    {"\x1b[5;5~", kCtrlPgUp}, {"\x1b[6;5~", kCtrlPgDn},
      {"\x1b[1;5H", kCtrlHome}, {"\x1b[1;5D", kCtrlLeft},
  };
  for (const KeySequence& sequence : expected) {
    // Sequence and key are compared together, so a sequence listed under the wrong key does not
    // count as found.
    EXPECT_NE(std::find(sequences.begin(), sequences.end(), sequence), sequences.end())
        << Printable(sequence.first) << " -> " << sequence.second;
  }
  for (const KeySequence& sequence : sequences) EXPECT_FALSE(sequence.first.empty());
}

TEST(TerminfoKeySequencesTest, NoneWithoutALoadedEntry) {
  // The load must fail for this test to mean anything, and the constructor has already put aside
  // any entry loaded earlier in the process.
  LoadedTerminal terminal("no-such-terminal-type");
  EXPECT_FALSE(terminal.loaded());
  EXPECT_TRUE(TerminfoKeySequences().empty());
}

}  // namespace
}  // namespace mv
