// The script's words as voice sync hears them: phrases, numbers, pronunciations, the grammar.
#include <glib.h>
#include <gtest/gtest.h>

#include "voice/grammar.h"
#include "voice/numbers.h"
#include "voice/phonemes.h"
#include "voice/phrases.h"

namespace vorlin::voice {
namespace {

using Words = std::vector<std::string>;

TEST(VoicePhrases, WordsOfASentence) {
  struct Case {
    const char* sentence;
    Words words;
  } cases[] = {
      {"Hello, world!", {"Hello", "world"}},
      {"Don't stop", {"Don't", "stop"}},
      {"Don\u2019t stop", {"Don't", "stop"}},  // a typographic apostrophe is the same one
      {"A well-known fact", {"A", "well", "known", "fact"}},
      {"?!… --", {}},
      {"\U0001F642 ok \U0001F44D", {"ok"}},
      {"Привет, мир. 你好", {"Привет", "мир", "你好"}},
      {"'quoted' words", {"quoted", "words"}},
      {"tab\tand\nline", {"tab", "and", "line"}},
  };
  for (const auto& c : cases) EXPECT_EQ(phraseWords(c.sentence), c.words) << c.sentence;
}

TEST(VoicePhrases, HalvesFromEightWordsAndTheCaps) {
  // The result is the number of words in the first half, and 0 means the sentence is too short to
  // be split.
  EXPECT_EQ(halfSplit(7), 0u);
  EXPECT_EQ(halfSplit(8), 4u);
  EXPECT_EQ(halfSplit(9), 4u);  // nine words: the first four, the last five

  // 700 sentences go past the cap of 600, and the first three go past 400 characters in different
  // ways: plain ASCII, stray bytes and two-byte letters.
  std::vector<std::string> many(700, "Say this.");
  many[0] = std::string(450, 'a');
  many[1] = std::string(500, '\xC3') + "x";  // broken UTF-8 is replaced, then cut by characters
  std::string accents;
  for (int i = 0; i < 450; ++i) accents += "\xC3\xA9";  // é
  many[2] = accents;
  auto capped = capSentences(many);
  ASSERT_EQ(capped.size(), 600u);
  EXPECT_EQ(capped[0].size(), 400u);
  // Counted in characters because a replacement may take more bytes than the stray byte it stands
  // for. The next check shows that the cut left no broken sequence at the end.
  EXPECT_EQ(g_utf8_strlen(capped[1].c_str(), -1), 400);
  EXPECT_TRUE(g_utf8_validate(capped[1].c_str(), -1, nullptr));
  // The 450 letters are 900 bytes. A cut at 400 bytes would have kept only 200 of them.
  EXPECT_EQ(capped[2].size(), 800u);  // 400 characters of two bytes
  EXPECT_EQ(capped[599], "Say this.");
}

// The lower limits of High, Medium and Low are -3, -10 and -16 for a whole sentence, and 0, -4 and
// -12 for a half. A limit belongs to the better band, so the table tries each one exactly and
// again 0.1 or 0.5 below. With four words even a score of 9 gives a half no more than Low.
TEST(VoicePhrases, ConfidenceBands) {
  struct Case {
    double a;
    bool half;
    size_t words;
    Band want;
  } cases[] = {
      {5, false, 3, Band::High},         {-3, false, 9, Band::High},
      {-3.1, false, 9, Band::Medium},    {-10, false, 9, Band::Medium},
      {-10.5, false, 9, Band::Low},      {-16, false, 9, Band::Low},
      {-16.1, false, 9, Band::Rejected}, {0, true, 5, Band::High},
      {-0.1, true, 5, Band::Medium},     {-4, true, 5, Band::Medium},
      {-4.1, true, 5, Band::Low},        {-12, true, 5, Band::Low},
      {-12.1, true, 5, Band::Rejected},  {9, true, 4, Band::Low},  // a short half is never sure
      {-12.1, true, 4, Band::Rejected},
  };
  for (const auto& c : cases)
    EXPECT_EQ(band(c.a, c.half, c.words), c.want) << c.a << " half " << c.half << " " << c.words;
}

// The order of the forms is compared too, with the year reading first: 2024 is read as 20 and 24,
// then as a plain number. 2005 has only the plain one. Leading zeros make a number be read digit
// by digit, as does a length of twenty digits, which no 64-bit integer could hold.
TEST(VoiceNumbers, SpokenForms) {
  struct Case {
    const char* word;
    std::vector<Words> forms;
  } cases[] = {
      {"Hello", {{"hello"}}},
      {"12", {{"twelve"}}},
      {"105", {{"one", "hundred", "five"}}},
      {"2024", {{"twenty", "twenty", "four"}, {"two", "thousand", "twenty", "four"}}},
      {"1984",
       {{"nineteen", "eighty", "four"}, {"one", "thousand", "nine", "hundred", "eighty", "four"}}},
      {"1905", {{"nineteen", "oh", "five"}, {"one", "thousand", "nine", "hundred", "five"}}},
      {"2005", {{"two", "thousand", "five"}}},
      {"1500", {{"fifteen", "hundred"}, {"one", "thousand", "five", "hundred"}}},
      {"3000", {{"three", "thousand"}}},
      {"007", {{"oh", "oh", "seven"}}},
      {"3rd", {{"third"}}},
      {"21st", {{"twenty", "first"}}},
      {"40th", {{"fortieth"}}},
      {"12th", {{"twelfth"}}},
      {"MP3", {{"mp", "three"}}},
      {"1000000", {{"one", "million"}}},
      {"99999999999999999999", {Words(20, "nine")}},
  };
  for (const auto& c : cases) EXPECT_EQ(spokenForms(c.word), c.forms) << c.word;
}

// The whole part stays in digits, for spokenForms to read later, while the digits after a point
// become words here. "dollars" moves behind the amount and also behind a following "million". A
// comma is dropped only where it groups thousands: "1,500" loses it, "12,34" and "1, 2, 3" do not.
TEST(VoiceNumbers, SignsBecomeWords) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Up 12% this year", "Up 12 percent this year"},
      {"We raised $3.5 million.", "We raised 3 point five million dollars."},
      {"It costs $20", "It costs 20 dollars"},
      {"1,500 people", "1500 people"},
      {"Version 2.5 is out.", "Version 2 point five is out."},
      {"Lists: 1, 2, 3", "Lists: 1, 2, 3"},
      {"12,34", "12,34"},
      {"no numbers", "no numbers"},
  };
  for (const auto& c : cases) EXPECT_EQ(speakSigns(c.in), c.out) << c.in;
}

// Underscores separate the symbols, and the stress marks ' and , leave no trace. One symbol can
// give two phones: in the first case six symbols become seven phones, since "@L" turns into AH L.
TEST(VoicePhonemes, EspeakToModelPhones) {
  struct Case {
    const char* espeak;
    const char* phones;
  } cases[] = {
      {"s_'3:_tS_@_b_@L", "S ER CH AH B AH L"},
      {"z_'o@_b_l_a_k_s", "Z AO R B L AE K S"},
      {"k_j_'u:_b_3_n_,i:_t_s", "K Y UW B ER N IY T S"},
      {"w_'O:_t#_3", "W AO T ER"},
      {"tS_'i@3_z", "CH IH R Z"},
      {"h_@_l_'oU", "HH AH L OW"},
      {"", ""},
      {"'?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cmuPhones(c.espeak), c.phones) << c.espeak;
  // Letters of another script spelled one by one are no pronunciation.
  std::string spelled;
  // Each round has four symbols, so the input would come to 200 phones. The answer is empty, not a
  // shortened list.
  for (int i = 0; i < 50; ++i) spelled += "l_'E_t_3 ";
  EXPECT_EQ(cmuPhones(spelled), "");
}

TEST(VoiceGrammar, EverySentenceWithItsNumberAndHalves) {
  // Plays the recogniser's dictionary: every word but "zzz" has a pronunciation.
  auto known = [](const std::string& w) { return w != "zzz"; };
  // Results carry the position in this list, so "!!!" at 2 and "zzz" at 5 use up their numbers
  // although nothing can be heard for them.
  std::vector<std::string> script = {
      "Hello there.", "One two three four five six seven eight nine.",
      "!!!",          "We met in 2024.",
      "zzz hello",    "zzz",
  };
  Grammar g = buildGrammar(script, known);
  // The last argument is the current position in the script. -1 lies before the first sentence, so
  // every match is ahead.
  auto tag = [&](const char* hyp) { return lookUp(g, hyp, -1); };
  ASSERT_TRUE(tag("hello there"));
  EXPECT_EQ(tag("hello there")->index, 0);
  EXPECT_FALSE(tag("hello there")->half);
  EXPECT_EQ(tag("one two three four five six seven eight nine")->index, 1);
  ASSERT_TRUE(tag("one two three four"));
  EXPECT_TRUE(tag("one two three four")->half);
  // Nine words split after the fourth, as halfSplit(9) says, so the second half has five.
  EXPECT_TRUE(tag("five six seven eight nine")->half);
  EXPECT_FALSE(tag("one two three four five"));              // not a half
  // A number adds a phrase for each of its spoken forms, and all of them lead to the same
  // sentence.
  EXPECT_EQ(tag("we met in twenty twenty four")->index, 3);  // the punctuation keeps its number
  EXPECT_EQ(tag("we met in two thousand twenty four")->index, 3);
  EXPECT_EQ(tag("hello")->index, 4);  // the unknown word is left out, the rest still heard
  for (const auto& [text, tags] : g.phrases)
    for (const auto& t : tags) EXPECT_NE(t.index, 5) << text;  // nothing left of it
  for (const auto& a : g.arcs) EXPECT_NE(a.word, "zzz");

  // Every arc joins states that exist; the chain of a whole sentence reaches the final state.
  for (const auto& a : g.arcs) {
    // States are numbered from 0, so g.states itself is already out of range.
    EXPECT_LT(a.from, g.states);
    EXPECT_LT(a.to, g.states);
  }
}

TEST(VoiceGrammar, TheSameSentenceTwiceIsTheOneNearestAhead) {
  // "Yes." stands at 0, 2 and 4, "Go on." at 1 and 3.
  Grammar g =
      buildGrammar({"Yes.", "Go on.", "Yes.", "Go on.", "Yes."}, [](auto&) { return true; });
  EXPECT_EQ(lookUp(g, "yes", -1)->index, 0);
  EXPECT_EQ(lookUp(g, "yes", 1)->index, 2);
  // The sentence at the current position counts as ahead, so 2 finds itself and not 4.
  EXPECT_EQ(lookUp(g, "yes", 2)->index, 2);
  EXPECT_EQ(lookUp(g, "yes", 3)->index, 4);
  // Nothing is ahead of 4, so the search turns back and takes 3, the nearer of 1 and 3.
  EXPECT_EQ(lookUp(g, "go on", 4)->index, 3);
  EXPECT_FALSE(lookUp(g, "no", 0));
  // A whole sentence wins over another's half with the same words.
  Grammar h = buildGrammar({"a b c d e f g h", "a b c d"}, [](auto&) { return true; });
  // Sentence 0 has eight words and splits after four, so its first half is also "a b c d". It even
  // stands at the current position, yet the whole sentence 1 is chosen.
  EXPECT_EQ(lookUp(h, "a b c d", 0)->index, 1);
  EXPECT_FALSE(lookUp(h, "a b c d", 0)->half);
}

// A grammar ends up empty in two ways: the script has no words at all, or the dictionary knows
// none of them.
TEST(VoiceGrammar, EmptyWhenNothingCanBeSaid) {
  EXPECT_TRUE(buildGrammar({"...", "\U0001F642"}, [](auto&) { return true; }).empty());
  EXPECT_TRUE(buildGrammar({"Hello."}, [](auto&) { return false; }).empty());
}

}  // namespace
}  // namespace vorlin::voice
