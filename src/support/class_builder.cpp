/*
 * Collects the parts of a Python class and creates it by calling its metaclass. The chained
 * setters file each part in its own container: functions are made with the class's qualified name
 * and docstring margin and kept as members, while annotations are kept apart. build merges these
 * into a fresh namespace in a fixed order, and build_record then passes the class to dataclasses.
 * The docstring layout and two extra namespace entries depend on the Python version compiled
 * against.
 */
#include "support/class_builder.h"

#include <algorithm>
#include <string_view>

namespace plovarix {

namespace {
// From 3.13 on the compiler strips a docstring's common indentation.
constexpr bool kCompilerCleansDocstrings = PY_VERSION_HEX >= 0x030D0000;
}  // namespace

// A text of one line comes back unchanged. Before 3.13, the lines a, empty and b at indent 4
// become a, empty, b after four spaces, and a last line of four spaces: the first line and empty
// lines get no margin. From 3.13 on the margin is empty, so the result just gains a final newline.
std::string docstring(std::string_view text, int indent) {
    std::string_view rest(text);
    if (rest.find('\n') == std::string_view::npos)
        return std::string(rest);
    const std::string margin = kCompilerCleansDocstrings ? "" : std::string(indent, ' ');
    std::string out;
    bool first = true;
    while (true) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!first && !line.empty())
            out += margin;
        out += line;
        out += '\n';
        first = false;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // The closing quotes stand on a line of their own.
    out += margin;
    return out;
}

nb::object define_function(nb::handle module, const FunctionSpec &spec) {
    FunctionSpec laid_out = spec;
    if (spec.doc)
        laid_out.doc = docstring(spec.doc.text(), 4);
    nb::object fn = make_function(laid_out, utf8_str(module.attr("__name__")), spec.name);
    module.attr(spec.name) = fn;
    return fn;
}

ClassBuilder::ClassBuilder(std::string module, std::string qualname,
                           std::source_location where)
    : module_(std::move(module)), qualname_(std::move(qualname)) {
    namespace_["__module__"] = python_str(module_);
    namespace_["__qualname__"] = python_str(qualname_);
    // The default argument captures the location of the constructor's caller, so this is the line
    // where the builder was created.
    if constexpr (PY_VERSION_HEX >= 0x030D0000)
        namespace_["__firstlineno__"] = nb::int_(where.line());
}

int ClassBuilder::member_indent() const {
    // Gadget gives 8 and Outer._Inner gives 12; doc takes one step less, 4 and 8.
    int depth = 1 + (int) std::count(qualname_.begin(), qualname_.end(), '.');
    return 4 * (depth + 1);
}

ClassBuilder &ClassBuilder::base(nb::handle cls) {
    bases_.append(cls);
    return *this;
}

ClassBuilder &ClassBuilder::doc(const char *text) {
    doc_ = docstring(text, member_indent() - 4);
    return *this;
}

nb::object ClassBuilder::function(const FunctionSpec &spec) const {
    FunctionSpec laid_out = spec;
    if (spec.doc)
        laid_out.doc = docstring(spec.doc.text(), member_indent());
    return make_function(laid_out, module_, qualname_ + "." + spec.name);
}

ClassBuilder &ClassBuilder::attribute(const char *name, nb::handle value) {
    members_[name] = value;
    return *this;
}

ClassBuilder &ClassBuilder::method(const FunctionSpec &spec) {
    return attribute(spec.name, function(spec));
}

// abstractmethod marks a function by setting an attribute on it, which works here because native
// functions have a __dict__.
static nb::object abstract(nb::handle fn) {
    return import_from("abc", "abstractmethod")(fn);
}


ClassBuilder &ClassBuilder::abstract_method(const FunctionSpec &spec) {
    return attribute(spec.name, abstract(function(spec)));
}

ClassBuilder &ClassBuilder::class_method(const FunctionSpec &spec) {
    return attribute(spec.name, builtin<"classmethod">()(function(spec)));
}

ClassBuilder &ClassBuilder::abstract_class_method(const FunctionSpec &spec) {
    return attribute(spec.name, builtin<"classmethod">()(abstract(function(spec))));
}

ClassBuilder &ClassBuilder::static_method(const FunctionSpec &spec) {
    return attribute(spec.name, builtin<"staticmethod">()(function(spec)));
}

ClassBuilder &ClassBuilder::property(const FunctionSpec &getter) {
    return attribute(getter.name, builtin<"property">()(function(getter)));
}

ClassBuilder &ClassBuilder::field(const char *name, const char *annotation) {
    // Insertion order matters: dataclasses takes the fields in the order of this dict.
    annotations_[name] = python_str(annotation);
    return *this;
}

ClassBuilder &ClassBuilder::field(const char *name, const char *annotation,
                                  nb::handle value) {
    field(name, annotation);
    return attribute(name, value);
}

ClassBuilder &ClassBuilder::instance_attributes(std::initializer_list<const char *> names) {
    instance_attributes_.assign(names.begin(), names.end());
    std::sort(instance_attributes_.begin(), instance_attributes_.end());
    return *this;
}

nb::object ClassBuilder::build() {
    nb::dict ns;
    for (auto [key, value] : namespace_)
        ns[key] = value;
    if (annotations_.size() > 0)
        ns["__annotations__"] = annotations_;
    if (!doc_.empty())
        ns["__doc__"] = python_str(doc_);
    // Members come after the entries above, so one with the same name replaces them.
    for (auto [key, value] : members_)
        ns[key] = value;
    if constexpr (PY_VERSION_HEX >= 0x030D0000) {
        nb::list names;
        for (const std::string &name : instance_attributes_)
            names.append(python_str(name));
        ns["__static_attributes__"] = nb::tuple(names);
    }
    std::string_view name(qualname_);
    // Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept;
    // Outer._Inner gives _Inner.
    name = name.substr(name.rfind('.') + 1);
    // As a class statement does: the metaclass of the (first) base.
    nb::object meta = nb::len(bases_) > 0 ? nb::borrow(bases_[0].type())
                                          : nb::borrow(builtin<"type">());
    return meta(python_str(name), nb::tuple(bases_), ns);
}

// dataclass generates __init__, __repr__ and __eq__. A frozen record refuses assignment to its
// fields and hashes by them; a mutable one gets __hash__ set to None unless the class defines its
// own.
nb::object ClassBuilder::build_record(Record kind) {
    nb::object cls = build();
    return import_from("dataclasses", "dataclass")(nb::arg("frozen") = kind == Record::frozen)(cls);
}

}  // namespace plovarix
