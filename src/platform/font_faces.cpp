// Finding faces: the game's private font files by their family names (every
// family name in the file's name table, Japanese names included), then the
// installed families through fontconfig, then the default face of the game's
// language for Windows face names and names that match nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <freetype/ftsnames.h>
#include <freetype/ttnameid.h>

#include "platform/font.h"
#include "platform/font_internal.h"
#include "platform/utf8.h"

namespace {

FT_Library library = nullptr;
bool library_failed = false;
constexpr int Fresh_Language = 0; // Japanese
int language = Fresh_Language;

// Every face opened, by file and index; kept open for the run.
std::map<std::pair<std::string, int>, FT_Face> open_faces;

struct Private_Face {
  std::string path;
  int index = 0;
  std::vector<std::string> families; // lower-cased ASCII, UTF-8 otherwise as stored
  bool bold = false;
};
std::vector<Private_Face> private_faces;

// Resolutions already made (name and weight to face), so a name is looked up once.
std::map<std::pair<std::string, bool>, Face_Choice> resolved;
FT_Face fallbacks[3] = {nullptr, nullptr, nullptr};
bool fallbacks_ready = false;

std::string Lower_Ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// A name-table string as UTF-8: UTF-16BE for Unicode and Windows records,
// single bytes for Macintosh Roman ones.
std::string Name_Text(const FT_SfntName& name) {
  std::string out;
  if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
    for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
      uint32_t c = uint32_t(name.string[i]) << 8 | name.string[i + 1];
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < name.string_len) {
        uint32_t low = uint32_t(name.string[i + 2]) << 8 | name.string[i + 3];
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      Append_Utf8(out, c);
    }
  } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
    for (FT_UInt i = 0; i < name.string_len; ++i)
      if (name.string[i] < 0x80) out += char(name.string[i]);
  }
  return out;
}

FT_Face Open_Face(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  auto it = open_faces.find(key);
  if (it != open_faces.end()) return it->second;
  FT_Library lib = Font_Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &face) != 0) return nullptr;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  open_faces.emplace(key, face);
  return face;
}

// fontconfig's configuration, read on first use (from FONTCONFIG_FILE when
// that is set) and again after Font_Close_Faces.
FcConfig* config = nullptr;

FcConfig* Config() {
  if (!config) config = FcInitLoadConfigAndFonts();
  return config;
}

// The file of an installed family by its exact name (any of its names), the
// bold face when asked and present. Empty path when the family is not installed.
bool Find_Installed(const std::string& family, bool bold, std::string* path, int* index, bool* got_bold) {
  FcConfig* config = Config();
  if (!config || family.empty()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  bool found = false;
  int best_score = 1 << 30;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int face_index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &face_index);
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
    // The family's upright face of normal width: a condensed or expanded
    // variant installed beside it (as fonts-dejavu-extra does) is listed
    // under the same family name and must not win by coming first.
    int want = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    int score = std::abs(weight - want) + (slant != FC_SLANT_ROMAN ? 1000 : 0) +
                (width != FC_WIDTH_NORMAL ? 2000 : 0);
    if (score < best_score) {
      best_score = score;
      *path = reinterpret_cast<const char*>(file);
      *index = face_index;
      *got_bold = weight >= FC_WEIGHT_DEMIBOLD;
      found = true;
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// The best installed face for a generic family ("sans-serif", "serif") and a
// language tag, when it covers that language.
FT_Face Match_Generic(const char* generic, const char* lang, bool require_lang) {
  FcConfig* config = Config();
  if (!config) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FT_Face face = nullptr;
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    FcLangSet* has = nullptr;
    bool covers = FcPatternGetLangSet(match, FC_LANG, 0, &has) == FcResultMatch &&
                  FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
    if ((covers || !require_lang) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      face = Open_Face(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
  }
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);
  return face;
}

const char* Language_Tag(int lang) {
  switch (lang) {
  case 0: return "ja";
  case 2: return "zh-cn";
  case 3: return "zh-tw";
  case 4: return "ko";
  default: return "en";
  }
}

// A face name folded for comparing: full-width ASCII made ASCII, ASCII
// lower-cased, spaces dropped ("ＭＳ Ｐゴシック" → "mspゴシック").
std::string Fold_Name(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto at = [&](size_t k) { return i + k < name.size() ? uint8_t(name[i + k]) : 0; };
    char c = name[i];
    if (at(0) == 0xEF && (at(1) == 0xBC || at(1) == 0xBD) && at(2) >= 0x80 && at(2) <= 0xBF) {
      uint32_t code = 0xFF00 + (at(1) == 0xBD ? 0x40 : 0) + (at(2) - 0x80); // U+FF01..U+FF5E
      if (code < 0xFF01 || code > 0xFF5E) {
        out.append(name, i, 3);
        i += 2;
        continue;
      }
      c = char(code - 0xFEE0);
      i += 2;
    } else if (at(0) == 0xE3 && at(1) == 0x80 && at(2) == 0x80) { // ideographic space
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != ' ') out += c;
  }
  return out;
}

bool Has_Part(const std::string& folded, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (folded.find(part) != std::string::npos) return true;
  return false;
}

// Names that mean a serif design (Mincho, Batang, Song, Ming, Times...),
// for the face names games ask for and the family names of installed faces.
bool Serif_Name(const std::string& name) {
  std::string folded = Fold_Name(name);
  if (folded.find("sans") != std::string::npos) return false;
  return Has_Part(folded,
                  {"明朝", "mincho", "batang", "바탕", "gungsuh", "myeongjo", "myungjo", "simsun", "宋体",
                   "song", "ming", "細明體", "新細明體", "times", "georgia", "serif", "century", "garamond"});
}

// Windows face names of fixed pitch: every character (half-width Latin,
// full-width CJK) advances by the same cell.
bool Fixed_Pitch_Name(const std::string& name) {
  static const char* const fixed[] = {"msgothic",      "msmincho", "msゴシック", "ms明朝",     "simsun",
                                      "nsimsun",       "新宋体",   "mingliu",    "細明體",     "gulimche",
                                      "굴림체",        "dotumche", "돋움체",     "batangche",  "바탕체",
                                      "gungsuhche",    "궁서체",   "courier",    "couriernew", "consolas",
                                      "lucidaconsole", "fixedsys", "terminal",   "osaka－等幅"};
  std::string folded = Fold_Name(name);
  if (folded.find("mono") != std::string::npos) return true;
  for (const char* f : fixed)
    if (folded == f) return true;
  return false;
}

// The standard faces of Windows that games ask for, folded as Fold_Name
// folds: they are not installed here, and Font_Create draws them with the
// face of the game's language that suits their style and pitch.
bool Standard_Windows_Name(const std::string& name) {
  static const char* const standard[] = {
      // Japanese
      "msgothic", "mspgothic", "msuigothic", "msmincho", "mspmincho", "msゴシック", "mspゴシック", "ms明朝",
      "msp明朝", "meiryo", "meiryoui", "メイリオ", "yugothic", "yugothicui", "yugothicmedium", "游ゴシック",
      "yumincho", "游明朝",
      // Korean
      "malgungothic", "맑은고딕", "batang", "바탕", "batangche", "바탕체", "gulim", "굴림", "gulimche",
      "굴림체", "dotum", "돋움", "dotumche", "돋움체", "gungsuh", "궁서", "gungsuhche", "궁서체",
      // Chinese
      "microsoftjhenghei", "微軟正黑體", "pmingliu", "新細明體", "mingliu", "細明體", "microsoftyahei",
      "微软雅黑", "simhei", "黑体", "kaiti", "楷体", "simsun", "宋体", "simsun-extb", "中易宋体", "nsimsun",
      "新宋体", "fangsong", "仿宋",
      // Latin
      "arial", "tahoma", "segoeui", "timesnewroman", "msserif", "mssansserif", "system", "couriernew",
      "courier", "verdana", "georgia", "trebuchetms", "comicsansms", "consolas", "lucidaconsole", "calibri",
      "cambria", "impact", "fixedsys", "terminal"};
  const std::string folded = Fold_Name(name);
  for (const char* s : standard)
    if (folded == s) return true;
  return false;
}

const char* const Cjk_Tags[] = {"ja", "zh-cn", "zh-tw", "ko"};

// Whether a face is the language's own, not one that merely covers it: a
// family name in that language, a family name marked for it ("... JP",
// "... SC"), or coverage of it and of no other CJK language. For the other
// languages: a face that covers the language and no CJK language.
bool Own_Face(FcPattern* font, const char* lang) {
  FcLangSet* has = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &has) != FcResultMatch) return false;
  auto covers = [&](const char* tag) {
    return FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(tag)) != FcLangDifferentLang;
  };
  if (!covers(lang)) return false;
  bool cjk = false;
  for (const char* tag : Cjk_Tags) cjk = cjk || std::strcmp(tag, lang) == 0;
  int others = 0;
  for (const char* tag : Cjk_Tags)
    if (std::strcmp(tag, lang) != 0 && covers(tag)) ++others;
  if (!cjk || others == 0) return cjk ? true : !covers("ja") && !covers("zh-cn") && !covers("ko");
  static const std::map<std::string, std::vector<std::string>> markers = {
      {"ja", {"jp", "japanese"}},
      {"zh-cn", {"sc", "cn", "gb", "simplified"}},
      {"zh-tw", {"tc", "tw", "hk", "traditional"}},
      {"ko", {"kr", "korean"}},
  };
  FcChar8* text = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILYLANG, i, &text) == FcResultMatch; ++i)
    if (Lower_Ascii(reinterpret_cast<const char*>(text)) == lang) return true;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
    std::string family = Lower_Ascii(reinterpret_cast<const char*>(text)), word;
    for (size_t k = 0; k <= family.size(); ++k) {
      char c = k < family.size() ? family[k] : ' ';
      if (c == ' ' || c == '-' || c == '_') {
        for (const auto& m : markers.at(lang))
          if (word == m) return true;
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return false;
}

// Where fontconfig's generic family ranks each installed face (file and
// index) for a language: the last word between faces equal by our rules.
std::map<std::pair<std::string, int>, int> Generic_Ranks(FcConfig* config, const char* generic,
                                                         const char* lang) {
  std::map<std::pair<std::string, int>, int> ranks;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
    ranks.emplace(std::make_pair(std::string(reinterpret_cast<const char*>(file)), index), i);
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);
  return ranks;
}

// The installed face that stands in for a face name that is not installed
// (a Windows face, or any unknown name). Preferred in order: the language's
// own faces, then the name's style (serif or sans), then its pitch (fixed
// names to fixed-pitch faces; other names take either), then the regular
// upright weight, and only then fontconfig's order for the generic family,
// so that its aliases cannot put a face of another language or style first.
FT_Face Language_Default(const std::string& name) {
  FcConfig* config = Config();
  if (!config) return nullptr;
  const char* lang = Language_Tag(language);
  bool serif = Serif_Name(name), fixed = Fixed_Pitch_Name(name);
  auto ranks = Generic_Ranks(config, fixed ? "monospace" : serif ? "serif" : "sans-serif", lang);
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_SPACING, FC_WEIGHT,
                                          FC_SLANT, FC_LANG, FC_OUTLINE, nullptr);
  FcFontSet* set = FcFontList(config, all, objects);
  std::string best_file;
  int best_index = 0;
  long best_score = -1;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* file = nullptr;
    FcBool outline = FcTrue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
    FcLangSet* has = nullptr;
    if (!outline || FcPatternGetLangSet(font, FC_LANG, 0, &has) != FcResultMatch) continue;
    int covers = FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
    int index = 0, spacing = FC_PROPORTIONAL, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcChar8* family = nullptr;
    std::string families;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k)
      families += std::string(reinterpret_cast<const char*>(family)) + " ";
    bool face_fixed = spacing >= FC_DUAL || Lower_Ascii(families).find("mono") != std::string::npos;
    int language_score = Own_Face(font, lang) ? 2 : covers;
    int style_score = Serif_Name(families) == serif;
    int pitch_score = !fixed || face_fixed; // other names take either pitch
    int weight_score =
        255 - std::min(255, std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 128 : 0));
    auto rank = ranks.find(std::make_pair(std::string(reinterpret_cast<const char*>(file)), index));
    int rank_score = 65535 - std::min(65535, rank == ranks.end() ? 65535 : rank->second);
    long score = ((((long(language_score) * 2 + style_score) * 2 + pitch_score) * 256 + weight_score) << 16) +
                 rank_score;
    if (score > best_score) {
      best_score = score;
      best_file = reinterpret_cast<const char*>(file);
      best_index = index;
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(all);
  return best_file.empty() ? nullptr : Open_Face(best_file, best_index);
}

void Prepare_Fallbacks() {
  if (fallbacks_ready) return;
  fallbacks_ready = true;
  fallbacks[0] = Language_Default("");
  fallbacks[1] = Match_Generic("sans-serif", "ja", true);
  fallbacks[2] = Match_Generic("sans-serif", "en", false);
}

} // namespace

FT_Library Font_Library() {
  if (!library && !library_failed) library_failed = FT_Init_FreeType(&library) != 0;
  return library;
}

int Font_Language_Now() { return language; }

int Font_Set_Language(int lang) {
  if (lang < 0 || lang > 4) lang = 1;
  if (lang != language) {
    language = lang;
    resolved.clear();
    fallbacks_ready = false;
  }
  return 0;
}

void Font_Reset_Language() { Font_Set_Language(Fresh_Language); }

int Font_Add_Private_File(const std::string& path) {
  FT_Library lib = Font_Library();
  FT_Face probe = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), -1, &probe) != 0) return -1;
  long count = std::clamp<long>(probe->num_faces, 1, 64);
  FT_Done_Face(probe);
  int added = 0;
  for (long i = 0; i < count; ++i) {
    FT_Face face = Open_Face(path, int(i));
    if (!face) continue;
    Private_Face entry;
    entry.path = path;
    entry.index = int(i);
    entry.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    if (face->family_name) entry.families.push_back(Lower_Ascii(face->family_name));
    FT_UInt names = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt n = 0; n < names && n < 4096; ++n) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, n, &name) != 0) continue;
      if (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY &&
          name.name_id != TT_NAME_ID_FULL_NAME)
        continue;
      std::string text = Lower_Ascii(Name_Text(name));
      if (!text.empty() &&
          std::find(entry.families.begin(), entry.families.end(), text) == entry.families.end())
        entry.families.push_back(text);
    }
    private_faces.push_back(std::move(entry));
    ++added;
  }
  if (FcConfig* config = Config())
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
  resolved.clear();
  return added ? 0 : -1;
}

int Font_Remove_Private_File(const std::string& path) {
  auto end = std::remove_if(private_faces.begin(), private_faces.end(),
                            [&](const Private_Face& f) { return f.path == path; });
  if (end == private_faces.end()) return -1;
  private_faces.erase(end, private_faces.end());
  resolved.clear();
  return 0;
}

int Font_Remove_Private_Files() {
  private_faces.clear();
  if (FcConfig* config = Config()) FcConfigAppFontClear(config);
  resolved.clear();
  return 0;
}

int Font_Check_Name(const std::string& face, int) {
  if (face.empty()) return 0;
  std::string lower = Lower_Ascii(face);
  for (const auto& f : private_faces)
    if (std::find(f.families.begin(), f.families.end(), lower) != f.families.end()) return 1;
  std::string path;
  int index = 0;
  bool bold = false;
  return Find_Installed(face, false, &path, &index, &bold) ? 1 : 0;
}

int Font_Check_Name_Or_Substitute(const std::string& face) {
  return Font_Check_Name(face) || Standard_Windows_Name(face) ? 1 : 0;
}

Face_Choice Resolve_Face(const std::string& name, bool bold) {
  auto key = std::make_pair(name, bold);
  auto it = resolved.find(key);
  if (it != resolved.end()) return it->second;
  Face_Choice choice;
  std::string lower = Lower_Ascii(name);
  // Private fonts: the bold face of the family when asked and present.
  const Private_Face* best = nullptr;
  for (const auto& f : private_faces)
    if (std::find(f.families.begin(), f.families.end(), lower) != f.families.end())
      if (!best || (f.bold == bold && best->bold != bold)) best = &f;
  if (best) {
    choice.face = Open_Face(best->path, best->index);
    choice.embolden = bold && !best->bold;
  }
  if (!choice.face) {
    std::string path;
    int index = 0;
    bool got_bold = false;
    if (Find_Installed(name, bold, &path, &index, &got_bold)) {
      choice.face = Open_Face(path, index);
      choice.embolden = bold && !got_bold;
    }
  }
  if (!choice.face) {
    choice.face = Language_Default(name);
    choice.embolden = bold;
    choice.substituted = true;
  }
  resolved.emplace(key, choice);
  return choice;
}

std::string Face_File(FT_Face face) {
  for (const auto& [key, open] : open_faces)
    if (open == face) return key.first;
  return {};
}

FT_Face Fallback_Face(int index) {
  Prepare_Fallbacks();
  return index >= 0 && index < 3 ? fallbacks[index] : nullptr;
}

void Font_Close_Faces() {
  resolved.clear();
  fallbacks_ready = false;
  for (auto& [key, face] : open_faces) FT_Done_Face(face);
  open_faces.clear();
  private_faces.clear();
  if (library) FT_Done_FreeType(library);
  library = nullptr;
  library_failed = false;
  if (config) FcConfigDestroy(config);
  config = nullptr;
}

// GCC says __SANITIZE_ADDRESS__, clang answers __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FONT_FACES_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(FONT_FACES_ADDRESS_SANITIZER)
// fontconfig's configuration parser loses one small block per process while
// reading the system's font configuration, and libdbus (which SDL's X11
// video opens for the screen saver and input methods) one more at its end:
// they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
// The list of what these left, printed at the end, is no report of the
// player's: only a leak of its own is.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
