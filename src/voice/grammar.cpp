/*
 * Builds a word graph from sentences and finds the sentence a recognized text belongs to. Each
 * sentence becomes a row of positions, each with its spoken forms; the row is laid out as arcs for
 * the recognizer and also written out as texts, the keys lookUp() searches. Both come from the
 * same filtered positions, and sentences are known by their index in the input.
 */
#include "voice/grammar.h"

#include <cstdlib>

#include "voice/numbers.h"
#include "voice/phrases.h"

namespace vorlin::voice {
namespace {

// The ways to say one written word.
using Position = std::vector<std::vector<std::string>>;

std::vector<Position> positionsOf(const std::string& sentence) {
  std::vector<Position> out;
  for (const auto& w : phraseWords(speakSigns(sentence))) out.push_back(spokenForms(w));
  return out;
}

// Texts a stretch of positions can be said as; past the cap only the first form of the rest.
void expand(const std::vector<Position>& ps, size_t from, size_t to,
            std::vector<std::string>& out) {
  // A soft limit, as each prefix keeps at least its first form: with three positions of four
  // forms, 16 prefixes give 8 × 4 + 8 × 1 = 40 texts.
  constexpr size_t kCap = 32;
  out.assign(1, "");
  for (size_t i = from; i < to; ++i) {
    if (ps[i].empty()) continue;
    std::vector<std::string> next;
    for (const auto& prefix : out) {
      for (size_t f = 0; f < ps[i].size(); ++f) {
        if (f > 0 && next.size() >= kCap) break;
        std::string t = prefix;
        for (const auto& w : ps[i][f]) {
          if (!t.empty()) t += ' ';
          t += w;
        }
        next.push_back(std::move(t));
      }
    }
    out = std::move(next);
  }
  // Only the initial empty prefix is left: nothing in the stretch can be said.
  if (out.size() == 1 && out[0].empty()) out.clear();
}

}  // namespace

std::set<std::string> spokenWords(const std::vector<std::string>& sentences) {
  std::set<std::string> words;
  for (const auto& s : sentences)
    for (const auto& p : positionsOf(s))
      for (const auto& form : p) words.insert(form.begin(), form.end());
  return words;
}

Grammar buildGrammar(const std::vector<std::string>& sentences,
                     const std::function<bool(const std::string&)>& known) {
  Grammar g;
  auto state = [&g] { return g.states++; };
  auto arc = [&g](int from, int to, std::string word) {
    g.arcs.push_back({from, to, std::move(word)});
  };
  for (size_t i = 0; i < sentences.size(); ++i) {
    auto ps = positionsOf(sentences[i]);
    // Stays valid after the filtering below, which empties positions but never removes them.
    size_t split = halfSplit(ps.size());
    // Forms with a word the recognizer cannot say are left out.
    for (auto& p : ps) {
      std::erase_if(p, [&](const std::vector<std::string>& form) {
        for (const auto& w : form)
          if (!known(w)) return true;
        return false;
      });
    }
    std::vector<std::string> whole;
    expand(ps, 0, ps.size(), whole);
    if (whole.empty()) continue;
    const int index = static_cast<int>(i);

    int at = state();
    arc(g.start, at, "");
    int middle = at;
    for (size_t k = 0; k < ps.size(); ++k) {
      // Noted before empty positions are skipped, so the middle is right even if the position at
      // the split has no form left.
      if (k == split) middle = at;
      if (ps[k].empty()) continue;
      int next = state();
      for (const auto& form : ps[k]) {
        int from = at;
        // Each form gets its own inner states, so words of different forms cannot mix; a
        // three-word form adds two, and its last word leads to the shared `next`.
        for (size_t w = 0; w + 1 < form.size(); ++w) {
          int mid = state();
          arc(from, mid, form[w]);
          from = mid;
        }
        arc(from, next, form.back());
      }
      at = next;
    }
    arc(at, g.final, "");
    for (auto& t : whole) g.phrases[t].push_back({index, false});
    if (split == 0) continue;
    std::vector<std::string> first, second;
    expand(ps, 0, split, first);
    expand(ps, split, ps.size(), second);
    // With one half unsayable, the other would be the whole sentence again, already entered above.
    if (!first.empty() && !second.empty()) {
      arc(middle, g.final, "");
      arc(g.start, middle, "");
      for (auto& t : first) g.phrases[t].push_back({index, true});
      for (auto& t : second) g.phrases[t].push_back({index, true});
    }
  }
  return g;
}

std::optional<PhraseTag> lookUp(const Grammar& g, std::string_view hypothesis, int current) {
  auto it = g.phrases.find(std::string(hypothesis));
  if (it == g.phrases.end()) return std::nullopt;
  std::optional<PhraseTag> best;
  // With `current` 5, sentences 5, 6, 4, 7 and 3 get 0, 1, 2, 3 and 4, so two different sentences
  // never tie.
  auto distance = [current](int index) {
    // Reading goes forward: a sentence after the current one is nearer than one as far back.
    int d = index - current;
    return d > 0 ? 2 * d - 1 : -2 * d;
  };
  for (const auto& tag : it->second) {
    if (!best || (best->half && !tag.half) ||
        (best->half == tag.half && distance(tag.index) < distance(best->index)))
      best = tag;
  }
  return best;
}

}  // namespace vorlin::voice
