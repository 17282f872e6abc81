// The settings of a back end's generate, as one table per back end: each
// row gives a parameter of generate, its default, its declared type, its
// line of the docstring and whether it is also a field of the settings
// record _Config. From the table come generate's parameters, annotations
// and docstring, the record's fields, and the record each call builds.
#pragma once

#include "support/native_function.h"

#include <span>
#include <string>
#include <string_view>

namespace plovarix {

enum class Placement {
    record,    // a field of _Config, too
    generate,  // a parameter of generate only
};

enum class Passing {
    positional,  // by position or by name
    keyword,     // by name only
};

struct Setting {
    const char *name;
    const char *annotation;
    nb::object (*default_value)();  // null for a required parameter
    // Its line of the docstring, after "name: "; a line break continues it
    // on an indented line.
    const char *doc;
    Placement placement;
    Passing passing;
    // Settings of a higher rank are documented after those of a lower one.
    int doc_rank = 0;
};

// The defaults the tables use.
nb::object none();
nb::object yes();
nb::object no();
nb::object real_zero();
nb::object real_one();
nb::object largest_bound();  // 2**63 - 1
nb::object five();
nb::object one();

// The settings every back end takes, in the order of generate, with their
// defaults and, where the back ends agree, their declared types.
inline constexpr Setting kSharedSettings[] = {
    {"in_constr", "Constraint", nullptr, nullptr, Placement::record, Passing::positional},
    {"out_constr_family", nullptr, nullptr, nullptr, Placement::record, Passing::positional},
    {"out_structure_constrs", nullptr, none, nullptr, Placement::record, Passing::positional},
    {"max_auxs", "Optional[int]", none, nullptr, Placement::record, Passing::positional},
    {"first_aux_var", "Optional[int]", none, nullptr, Placement::record, Passing::positional},
    {"minimize_alpha", "bool", yes, nullptr, Placement::record, Passing::keyword},
    {"strict_gadget", "bool", yes, nullptr, Placement::record, Passing::keyword},
    {"alpha_lb", "float", real_zero, nullptr, Placement::record, Passing::keyword},
    {"alpha_ub", "float", largest_bound, nullptr, Placement::record, Passing::keyword},
    {"alpha_gap", "float", real_one, nullptr, Placement::record, Passing::keyword},
    {"decimal_precision", "int", five, nullptr, Placement::record, Passing::keyword},
    {"float_weights", "bool", yes, nullptr, Placement::record, Passing::keyword},
    {"weights_lb", "float", real_zero, nullptr, Placement::record, Passing::keyword},
    {"weights_ub", "float", largest_bound, nullptr, Placement::record, Passing::keyword},
    {"expand_all", "bool", yes, nullptr, Placement::record, Passing::keyword},
    {"seed", "Optional[int]", none, nullptr, Placement::generate, Passing::keyword},
};

// A shared setting as a back end's table lists it: with its own docstring
// line and, where the back ends differ, its own declared type. A name that
// is not shared does not compile.
consteval Setting shared(std::string_view name, const char *annotation, const char *doc) {
    for (const Setting &setting : kSharedSettings) {
        if (name == setting.name) {
            Setting own = setting;
            own.annotation = annotation ? annotation : setting.annotation;
            own.doc = doc;
            return own;
        }
    }
    throw "not a shared setting";
}
consteval Setting shared(std::string_view name, const char *doc) { return shared(name, nullptr, doc); }

using SettingsTable = std::span<const Setting>;

// The position of the setting `name` in `table`; a name that the table does
// not list does not compile.
consteval size_t setting_index(SettingsTable table, std::string_view name) {
    for (size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return i;
    throw "not a setting of this table";
}

// One generate call's arguments, in the order of its table.
class SettingArguments {
public:
    SettingArguments(SettingsTable table, RestArguments arguments);
    SettingsTable table() const { return table_; }
    nb::handle at(size_t index) const { return arguments_.at(index); }

private:
    SettingsTable table_;
    RestArguments arguments_;
};

// The same arguments read by name: settings.get<"seed">().
template <const auto &Table>
class SettingValues : public SettingArguments {
public:
    // generate takes cls and then the table's settings.
    static_assert(std::size(Table) + 1 <= kMaxParameters, "a settings table longer than a native function takes");

    explicit SettingValues(RestArguments arguments) : SettingArguments(Table, arguments) {}
    template <Name name>
    nb::handle get() const {
        constexpr size_t index = setting_index(Table, name.chars);
        return at(index);
    }
};

// generate as the class method of a back end: "cls", then the table; its
// docstring is `doc_head`, the lines of "Args:" and what it returns.
FunctionSpec generate_spec(SettingsTable table, NativeBody body, const char *doc_head);

// The record class _Config of `owner`, made of the table's record fields,
// with the property eps; `add_members` adds what else the back end's record
// has before it is built.
class ClassBuilder;
nb::object define_settings_record(SettingsTable table, const std::string &module, const char *owner,
                                  void (*add_members)(ClassBuilder &record) = nullptr);

// cls._Config built from the call's record fields, by name.
nb::object settings_record(nb::handle cls, const SettingArguments &values);

}  // namespace plovarix
