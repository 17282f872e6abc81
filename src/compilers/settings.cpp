/*
 * Turns a back end's settings table into Python: the spec of its generate and the record class
 * _Config. On a call, settings_record takes the arguments that are also record fields and builds a
 * _Config from them. Row order ties it together: argument i belongs to row i, so the spec and the
 * arguments must come from the same table.
 */
#include "compilers/settings.h"

#include "support/class_builder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plovarix {

// Defaults are functions because the tables are constexpr, while a Python object can only be made
// once the interpreter runs.
nb::object none() { return nb::none(); }
nb::object yes() { return nb::bool_(true); }
nb::object no() { return nb::bool_(false); }
nb::object real_zero() { return nb::float_(0.0); }
nb::object real_one() { return nb::float_(1.0); }
nb::object largest_bound() { return nb::int_(INT64_MAX); }
nb::object five() { return nb::int_(5); }
nb::object one() { return nb::int_(1); }

SettingArguments::SettingArguments(SettingsTable table, RestArguments arguments)
    : table_(table), arguments_(arguments) {
    // Values are found by row number alone, so a missing or extra argument would shift them under
    // wrong names. cls is not counted.
    if (arguments.size() != table.size())
        raise(PyExc_SystemError, "a settings table and its arguments differ in length");
}

namespace {

// "    name: text", a line break in the text going on at a deeper indent.
void append_doc_line(std::string &doc, const Setting &setting) {
    doc += "    ";
    doc += setting.name;
    doc += ": ";
    // The text must not be null; rows of kSharedSettings have none until shared() gives them one.
    for (const char *c = setting.doc; *c; ++c) {
        doc += *c;
        if (*c == '\n')
            doc += "        ";
    }
    doc += '\n';
}

std::string generate_doc(SettingsTable table, const char *head) {
    std::vector<const Setting *> documented;
    for (const Setting &setting : table)
        documented.push_back(&setting);
    // Ranks 0, 1, 0 list rows 1, 3, 2: the stable sort keeps table order within a rank. Sorting
    // pointers leaves the parameter order alone.
    std::stable_sort(documented.begin(), documented.end(),
                     [](const Setting *a, const Setting *b) { return a->doc_rank < b->doc_rank; });
    std::string doc = head;
    doc += "\n\nArgs:\n";
    for (const Setting *setting : documented)
        append_doc_line(doc, *setting);
    doc += "\nReturns:\n    An optimal gadget if found, None otherwise";
    return doc;
}

// The `eps` property of a settings record: 1 / 10 ** decimal_precision, the
// smallest weight a solution keeps.
nb::object settings_eps(nb::handle self) {
    // Computed from the field on each read: a precision of 5 gives 1 / 10**5, that is 1e-05.
    nb::object scale = steal_checked(
        PyNumber_Power(nb::int_(10).ptr(), self.attr("decimal_precision").ptr(), Py_None));
    return steal_checked(PyNumber_TrueDivide(nb::int_(1).ptr(), scale.ptr()));
}

}  // namespace

FunctionSpec generate_spec(SettingsTable table, NativeBody body, const char *doc_head) {
    Parameters parameters = {"cls"};
    Annotations annotations;
    bool keyword_only = false;
    for (const Setting &setting : table) {
        // The bare "*" goes in once, before the first keyword row. Every later parameter is then
        // by name only, so positional rows must come first in the table.
        if (setting.passing == Passing::keyword && !keyword_only) {
            parameters.push_back("*");
            keyword_only = true;
        }
        if (setting.default_value)
            parameters.push_back({setting.name, setting.default_value()});
        else
            parameters.push_back(setting.name);
        annotations.push_back(declared(setting.name, setting.annotation));
    }
    annotations.push_back(declared("return", "Optional[Gadget]"));
    return {"generate", std::move(parameters), body, generate_doc(table, doc_head), std::move(annotations)};
}

nb::object define_settings_record(SettingsTable table, const std::string &module, const char *owner,
                                  void (*add_members)(ClassBuilder &record)) {
    ClassBuilder record(module, std::string(owner) + "._Config");
    for (const Setting &setting : table)
        if (setting.placement == Placement::record)
            record.field(setting.name, setting.annotation);
    if (add_members)
        add_members(record);
    record.property({"eps", {"self"}, settings_eps, nullptr, {declared("return", "float")}});
    return record.build_record(ClassBuilder::Record::mutable_);
}

// _Config is looked up on cls, so a subclass with its own record gets that one. Rows placed in
// generate only, such as seed, are left out.
nb::object settings_record(nb::handle cls, const SettingArguments &values) {
    nb::dict fields;
    SettingsTable table = values.table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].placement == Placement::record)
            fields[table[i].name] = values.at(i);
    return steal_checked(PyObject_Call(cls.attr("_Config").ptr(), nb::tuple().ptr(), fields.ptr()));
}

}  // namespace plovarix
