#pragma once

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <utility>

// The engine's table from a kind of object (an effect's class, a modulation source's, ...) to the function
// that makes one of its views. The views belong to ui/: ViewHooks::install() fills the tables at start-up,
// so the engine reaches its views without including or linking them. Each Role is a tag naming one view
// and its signature, `struct Role { using Signature = juce::Component*(); };`, and gets a table of its own.
//
// make() looks a maker up by the static type at the call, so a subclass that does not override the method
// still finds its base's maker. With no maker set (a headless host, the engine's tests) it returns a
// value-initialised result, null for a pointer, and the caller goes without that view. Message thread.
template <class Role, class Signature = typename Role::Signature>
class ViewMakers;

template <class Role, class Result, class... Args>
class ViewMakers<Role, Result(Args...)>
{
public:
    // Sets, or replaces, the maker of Kind's view.
    template <class Kind>
    static void set(std::function<Result(Kind&, Args...)> maker)
    {
        makers()[std::type_index(typeid(Kind))] = [maker = std::move(maker)](void* object, Args... args) {
            return maker(*static_cast<Kind*>(object), std::forward<Args>(args)...);
        };
    }

    template <class Kind>
    static void remove()
    {
        makers().erase(std::type_index(typeid(Kind)));
    }

    // Forgets every maker of this role: the engine as a headless host runs it.
    static void clear() { makers().clear(); }

    template <class Kind>
    static Result make(Kind& object, Args... args)
    {
        const auto& table = makers();
        const auto found = table.find(std::type_index(typeid(Kind)));
        if (found == table.end())
            return Result();
        return found->second(&object, std::forward<Args>(args)...);
    }

private:
    using Maker = std::function<Result(void*, Args...)>;

    static std::unordered_map<std::type_index, Maker>& makers()
    {
        static std::unordered_map<std::type_index, Maker> table;
        return table;
    }
};
