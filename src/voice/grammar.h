#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlin::voice {

// Which sentence a heard phrase belongs to, and whether it was only one of its halves.
struct PhraseTag {
  int index;
  bool half;
};

// The words to listen for as a finite-state grammar: one chain of words per sentence from the
// start to the final state, with shortcuts in and out at its middle for its halves, and
// parallel branches where a number may be said in more than one way.
struct Grammar {
  struct Arc {
    int from;
    int to;
    std::string word;  // empty: a null arc
  };
  int states = 2;
  int start = 0;
  int final = 1;
  std::vector<Arc> arcs;
  // Every spoken text the grammar accepts, each with the sentences it may be.
  std::unordered_map<std::string, std::vector<PhraseTag>> phrases;
  bool empty() const { return phrases.empty(); }
};

// The lower-case words the sentences may be said with: what needs a pronunciation.
std::set<std::string> spokenWords(const std::vector<std::string>& sentences);

// The grammar of the sentences, keeping only words `known` says the recognizer can say; a
// position left without a word is skipped, a sentence left without one has no phrase (and keeps
// its number).
Grammar buildGrammar(const std::vector<std::string>& sentences,
                     const std::function<bool(const std::string&)>& known);

// The sentence a hypothesis names; of several, a whole sentence before a half, then the one
// nearest after `current` (the sentence matched last, −1 for none).
std::optional<PhraseTag> lookUp(const Grammar& g, std::string_view hypothesis, int current);

}  // namespace vorlin::voice
