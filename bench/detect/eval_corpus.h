// Evaluation text kept apart from the model's training data (fortunes-ru, hunspell-ru): our own
// sentences (holdout_ru.txt) and the Russian messages of installed base programs
// (coreutils, dpkg, apt, ... from /usr/share/locale/ru/LC_MESSAGES), encoded with iconv(3).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace perekod::bench {

// One Russian sentence or message a line, UTF-8.
std::vector<std::string> HoldoutSentences();
// The sentences of the .mo catalogues found in a language (ru, uk, sr...; empty where none is
// installed).
std::vector<std::string> MessageCatalogueLines(const char* language = "ru");
// The lines of a UTF-8 file, one sentence a line (empty where it cannot be read).
std::vector<std::string> SentenceFile(const char* path);

// iconv(3) from one glibc name to another; nullopt where it refuses.
std::optional<std::string> Iconv(std::string_view in, const char* from, const char* to);

// Decodes `bytes` as `page` as a browser does: a byte the page leaves undefined becomes the C1
// control of the same number.  Returns UTF-8.
std::string ReadAs(std::string_view bytes, const char* page);

// The runs of Russian letters of a UTF-8 text.
std::vector<std::string> RussianWords(std::string_view utf8);
std::string Lower(std::string_view utf8);
std::string Upper(std::string_view utf8);
std::string Capitalised(std::string_view utf8);

}  // namespace perekod::bench
