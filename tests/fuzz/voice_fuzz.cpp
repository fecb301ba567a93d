// A script from the page: its sentences as the recognizer's grammar sees them, numbers and
// signs included, and whatever a pronunciation line may hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voice/grammar.h"
#include "voice/phonemes.h"
#include "voice/phrases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> sentences;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    sentences.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  sentences = vorlin::voice::capSentences(std::move(sentences));
  auto words = vorlin::voice::spokenWords(sentences);
  auto g = vorlin::voice::buildGrammar(
      sentences, [](const std::string& w) { return !w.empty() && w.size() % 3 != 0; });
  for (const auto& a : g.arcs) {
    if (a.from < 0 || a.from >= g.states || a.to < 0 || a.to >= g.states) __builtin_trap();
  }
  for (const auto& [phrase, tags] : g.phrases) {
    auto t = vorlin::voice::lookUp(g, phrase, static_cast<int>(size % 7) - 1);
    if (!t || t->index < 0 || t->index >= static_cast<int>(sentences.size())) __builtin_trap();
  }
  (void)vorlin::voice::cmuPhones(text);
  return 0;
}
