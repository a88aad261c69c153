#include "usi/options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "engine/nnue/default_net.h"
#include "usi/text.h"

namespace usi {

namespace {

enum class OptionType { spin, check, combo, string, filename };

// The field of Settings an option sets: a spin's int, a check's bool, a
// combo's choice (the index of its word), a string's or filename's text.
using Field = std::variant<int engine::Options::*, bool Settings::*,
                           engine::EnteringKingRule engine::Options::*, std::string engine::Options::*>;

struct OptionEntry {
  std::string_view name;
  OptionType type;
  Field field;
  int min = 0;  // spin
  int max = 0;
  std::span<const std::string_view> words{};  // combo, in the order of its field's values
};

// The entering-king rules by the names GUIs and other engines give them.
constexpr std::string_view entering_king_words[] = {"NoEnteringKing", "CSARule24", "CSARule27"};
static_assert(static_cast<int>(engine::EnteringKingRule::none) == 0 &&
              static_cast<int>(engine::EnteringKingRule::csa24) == 1 &&
              static_cast<int>(engine::EnteringKingRule::csa27) == 2);

constexpr std::string_view EMPTY_TEXT = "<empty>";  // USI's word for an empty string or filename

// In the order of the usi answer; the defaults are those of Settings{}, the
// engine's own. EvalFile names a net file, the built-in net
// (engine::BUILT_IN_NET) or the classical evaluation ("classical", or empty).
constexpr OptionEntry option_table[] = {
    {"USI_Hash", OptionType::spin, &engine::Options::hash_mb, 1, 4096},
    {"USI_Ponder", OptionType::check, &Settings::ponder},
    {"NetworkDelay", OptionType::spin, &engine::Options::network_delay_ms, 0, 10000},
    {"ResignScore", OptionType::spin, &engine::Options::resign_score_cp, -30000, 0},
    {"Threads", OptionType::spin, &engine::Options::threads, 1, engine::MAX_THREADS},
    {"MultiPV", OptionType::spin, &engine::Options::multipv, 1, engine::MAX_MULTIPV},
    {"SkillLevel", OptionType::spin, &engine::Options::skill_level, 0, engine::MAX_SKILL_LEVEL},
    {"EnteringKingRule", OptionType::combo, &engine::Options::entering_king, 0, 0, entering_king_words},
    {"EvalFile", OptionType::filename, &engine::Options::eval_file},
};

int& spin_field(Settings& s, const OptionEntry& o) {
  return s.engine.*std::get<int engine::Options::*>(o.field);
}
bool& check_field(Settings& s, const OptionEntry& o) { return s.*std::get<bool Settings::*>(o.field); }
engine::EnteringKingRule& combo_field(Settings& s, const OptionEntry& o) {
  return s.engine.*std::get<engine::EnteringKingRule engine::Options::*>(o.field);
}
std::string& text_field(Settings& s, const OptionEntry& o) {
  return s.engine.*std::get<std::string engine::Options::*>(o.field);
}

// `value` as a whole number from `min` to `max` into `out`, for the option
// `name`; an error message, and `out` unchanged, when it is not one.
std::string read_spin(std::string_view name, std::string_view value, int min, int max, int& out) {
  const std::string label = std::string(name) + ": ";
  if (value.empty()) return label + "needs a value";
  std::int64_t number = 0;
  const Number n = parse_number(value, std::int64_t{1} << 40, number);  // negatives are checked against min
  if (n == Number::bad) return label + "'" + std::string(value) + "' is not a whole number";
  if (n == Number::too_large || number < min || number > max)
    return label + std::string(value) + " is outside " + std::to_string(min) + ".." + std::to_string(max);
  out = static_cast<int>(number);
  return {};
}

// Takes `value` for `option`; an error message, and nothing changed, when it is bad.
std::string set_value(const OptionEntry& option, std::string_view value, Settings& settings) {
  const std::string label = std::string(option.name) + ": ";
  switch (option.type) {
    case OptionType::string:
    case OptionType::filename:  // any text, an empty one too
      text_field(settings, option) = value == EMPTY_TEXT ? std::string() : std::string(value);
      return {};
    case OptionType::combo: {
      for (std::size_t i = 0; i < option.words.size(); ++i)
        if (option.words[i] == value) {
          combo_field(settings, option) = static_cast<engine::EnteringKingRule>(i);
          return {};
        }
      std::string choices;
      for (const std::string_view word : option.words)
        choices += (choices.empty() ? "" : ", ") + std::string(word);
      return label + "'" + std::string(value) + "' is not one of " + choices;
    }
    case OptionType::check:
      if (value.empty()) return label + "needs a value";
      if (value != "true" && value != "false")
        return label + "'" + std::string(value) + "' is not true or false";
      check_field(settings, option) = value == "true";
      return {};
    case OptionType::spin:
      return read_spin(option.name, value, option.min, option.max, spin_field(settings, option));
  }
  return {};
}

// A search constant of a tunable build (spsa_<name>, unlisted): none when
// `name` is not one, else what read_spin says of the value.
std::optional<std::string> set_search_param(std::string_view name, std::string_view value, Settings& settings) {
  constexpr std::string_view prefix = "spsa_";
  if (!name.starts_with(prefix)) return std::nullopt;
  for (const engine::SearchParamRange& param : engine::search_param_ranges)
    if (param.name == name.substr(prefix.size()))
      return read_spin(name, value, param.min, param.max, settings.engine.search.*param.field);
  return std::nullopt;
}

std::string option_line(const OptionEntry& option, Settings& defaults) {
  std::string line = "option name " + std::string(option.name) + " type ";
  switch (option.type) {
    case OptionType::spin:
      return line + "spin default " + std::to_string(spin_field(defaults, option)) + " min " +
             std::to_string(option.min) + " max " + std::to_string(option.max);
    case OptionType::check:
      return line + "check default " + (check_field(defaults, option) ? "true" : "false");
    case OptionType::combo:
      line += "combo default " +
              std::string(option.words[static_cast<std::size_t>(combo_field(defaults, option))]);
      for (const std::string_view word : option.words) line += " var " + std::string(word);
      return line;
    case OptionType::string:
    case OptionType::filename: {
      const std::string& text = text_field(defaults, option);
      return line + (option.type == OptionType::string ? "string" : "filename") + " default " +
             (text.empty() ? std::string(EMPTY_TEXT) : text);
    }
  }
  return line;
}

}  // namespace

std::string apply_setoption(std::string_view text, Settings& settings) {
  const std::vector<std::string_view> args = split(text);
  if (args.empty() || args[0] != "name") return "expected 'name <id> [value <x>]'";
  std::size_t v = 1;
  while (v < args.size() && args[v] != "value") ++v;
  const std::string_view name = joined(Args(args).subspan(1, v - 1));
  const std::string_view value = v < args.size() ? joined(Args(args).subspan(v + 1)) : std::string_view();
  if (name.empty()) return "expected an option name";
  for (const OptionEntry& option : option_table)
    if (option.name == name) return set_value(option, value, settings);
  if constexpr (engine::TUNABLE_SEARCH)
    if (std::optional<std::string> error = set_search_param(name, value, settings)) return *error;
  return "unknown option '" + std::string(name) + "'";
}

std::vector<std::string> option_lines() {
  Settings defaults;
  std::vector<std::string> lines;
  for (const OptionEntry& option : option_table) lines.push_back(option_line(option, defaults));
  return lines;
}

std::string evaluation_name(const std::string& eval_file) {
  if (eval_file.empty() || eval_file == engine::CLASSICAL) return "classical";
  if (eval_file == engine::BUILT_IN_NET) return "the built-in net " + std::string(engine::default_net_name());
  return eval_file;
}

}  // namespace usi
