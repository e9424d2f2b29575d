/*
 * Checks a registry that maps an object's type to a function making a view for it, with a separate
 * table for each kind of view. The static type at the call to make() selects the function, so a
 * class gets its own entry by overriding view() and repeating the call there. The tables are
 * static and outlive a test, so the test clears them before and after use.
 */
#include "framework/util/ViewMakers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Stands for one kind of view. Signature gives the type that make() returns and, as in the next
// struct, the arguments it takes after the object.
struct Panel
{
    using Signature = std::string*();
};

struct Control
{
    using Signature = std::string*(int);
};

struct Base
{
    // Views are requested through virtual calls, so the class is meant to serve as a base.
    virtual ~Base() = default;
    // As the engine's objects forward: the static type at the call picks the maker.
    virtual std::string* view() { return ViewMakers<Panel>::make(*this); }
    int id = 0;
};

struct Derived : Base
{
    // The same text as in Base, but here *this is a Derived, which selects another entry.
    std::string* view() override { return ViewMakers<Panel>::make(*this); }
};

// Inherits view(), where *this is a Base, so it uses the entry for Base.
struct NotOverriding : Base
{};

void forgetAll()
{
    ViewMakers<Panel>::clear();
    ViewMakers<Control>::clear();
}
} // namespace

TEST(ViewMakers, EachKindAndRoleFindsItsOwnMakerAndNoneGivesNull)
{
    forgetAll();
    Base base;
    Derived derived;
    NotOverriding plain;
    EXPECT_EQ(base.view(), nullptr);
    EXPECT_EQ(derived.view(), nullptr);
    EXPECT_EQ(ViewMakers<Control>::make(derived, 3), nullptr);

    ViewMakers<Panel>::set<Base>([](Base& b) { return new std::string("base " + std::to_string(b.id)); });
    ViewMakers<Panel>::set<Derived>([](Derived& d) { return new std::string("derived " + std::to_string(d.id)); });
    ViewMakers<Control>::set<Derived>([](Derived&, int index) { return new std::string(std::to_string(index)); });
    base.id = 1;
    derived.id = 2;
    plain.id = 4;

    // The makers return objects created with new, so the caller takes ownership.
    const std::unique_ptr<std::string> ofBase(base.view()), ofDerived(derived.view()), ofPlain(plain.view()),
        control(ViewMakers<Control>::make(derived, 7)), noControl(ViewMakers<Control>::make(base, 7));
    ASSERT_NE(ofBase, nullptr);
    ASSERT_NE(ofDerived, nullptr);
    ASSERT_NE(ofPlain, nullptr);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(*ofBase, "base 1");
    EXPECT_EQ(*ofDerived, "derived 2");
    EXPECT_EQ(*ofPlain, "base 4") << "a subclass without its own method finds its base's maker";
    EXPECT_EQ(*control, "7");
    EXPECT_EQ(noControl, nullptr) << "a role's table is its own";

    // Setting a maker for a type that already has one replaces it.
    ViewMakers<Panel>::set<Derived>([](Derived&) { return new std::string("replaced"); });
    const std::unique_ptr<std::string> replaced(derived.view());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(*replaced, "replaced");

    ViewMakers<Panel>::remove<Derived>();
    // With its entry gone, Derived gets null and doesn't fall back to the maker for Base, which is
    // still registered.
    EXPECT_EQ(derived.view(), nullptr);
    const std::unique_ptr<std::string> stillBase(base.view());
    EXPECT_NE(stillBase, nullptr);
    forgetAll();
}
