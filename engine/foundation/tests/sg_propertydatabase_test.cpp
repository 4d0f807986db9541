/*
 * Checks three layers of the property system: the table, which completes a descriptor when it is
 * added; the database, which hands out one table per type name; and the accessor, which runs a
 * descriptor's getter, setter or method. The callbacks below ignore the object they are given, so
 * the tests can pass a null one throughout. Table tests need no database, while the others use the
 * fixture that makes one for each test.
 */
#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"

using namespace zu::sg;

namespace {

// The fixed 7 lets a test see that the getter really ran.
zuPackVar intGetter(zuMatter*, const zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
}
void anySetter(zuMatter*, const zuPropertyDescriptor*, const zuPackVar&) {}
// Returns its argument unchanged, so a result of 5 for an argument of 5 shows that the argument
// reached the method.
zuPackVar anyMethod(zuMatter*, const zuPropertyDescriptor*, const zuPackVar& arg) { return arg; }
// A checkbox is not the default control for an INT, which makes a kept own spec easy to tell from
// a derived one.
zuPackVar ownSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

// The flags are compared for equality with the stored ones, so an extra bit fails the case just as
// a missing one does.
struct FlagCase {
  const char* label;
  zuPropertyDescriptor desc;
  uint32_t flags;
  bool hasSpec;
};

// Adds to the flags the constructor set but overwrites the spec, even with null. The descriptor is
// taken by value, so the caller's copy is untouched.
zuPropertyDescriptor withFlags(zuPropertyDescriptor d, uint32_t set, zuPropertyUiSpecFn spec = nullptr) {
  d.flags |= set;
  d.uiSpec = spec;
  return d;
}

// The stored flags follow from the callbacks and the type, and requested flags can be lost. A
// getter gives READABLE, a setter WRITABLE and a method CALLABLE; a method also becomes HIDDEN and
// loses the SERIALIZABLE asked for here. ANIMATABLE stays on an INT with a setter but is dropped
// from a STRING. A hidden property ends up without a spec, even if it brought its own.
TEST(PropertyTable, DerivesFlagsWhenAdded) {
  using namespace zuPropertyFlags;
  const FlagCase cases[] = {
      {"compound getter only", zuPropertyDescriptor("a", intGetter, nullptr), READABLE | HIDDEN, false},
      {"compound getter and setter", zuPropertyDescriptor("a", intGetter, anySetter), 0x2B, false},
      {"string gets line", zuPropertyDescriptor("a", zuPropertyType::STRING, intGetter, nullptr), READABLE, true},
      {"matter hidden", zuPropertyDescriptor("a", zuPropertyType::MATTER, intGetter, anySetter),
       READABLE | WRITABLE | HIDDEN, false},
      {"method", withFlags(zuPropertyDescriptor("a", anyMethod), SERIALIZABLE), CALLABLE | HIDDEN, false},
      {"null method", zuPropertyDescriptor("a", zuPropertyMethodFn(nullptr)), HIDDEN, false},
      {"animatable string dropped",
       withFlags(zuPropertyDescriptor("a", zuPropertyType::STRING, intGetter, anySetter), ANIMATABLE),
       READABLE | WRITABLE, true},
      {"animatable int kept", withFlags(zuPropertyDescriptor("a", zuPropertyType::INT, intGetter, anySetter), ANIMATABLE),
       READABLE | WRITABLE | ANIMATABLE, true},
      {"hidden drops own spec",
       withFlags(zuPropertyDescriptor("a", zuPropertyType::INT, intGetter, nullptr), HIDDEN, ownSpec),
       READABLE | HIDDEN, false},
  };
  for (const FlagCase& c : cases) {
    // Every case uses the name "a", so a shared table would replace the entry each time; a new one
    // keeps the cases apart.
    zuPropertyTable table(zuInternedString("T"));
    table.add(c.desc);
    const zuPropertyDescriptor* d = table.find(zuKey("a"));
    // Stops before the checks below would read through a null pointer.
    ASSERT_NE(d, nullptr) << c.label;
    EXPECT_EQ(d->flags, c.flags) << c.label;
    EXPECT_EQ(d->uiSpec != nullptr, c.hasSpec) << c.label;
  }
}

TEST(PropertyTable, DefaultSpecsAndOwnSpec) {
  zuPropertyTable table(zuInternedString("T"));
  table.add(zuPropertyDescriptor("i", zuPropertyType::INT, intGetter, nullptr));
  table.add(zuPropertyDescriptor("f", zuPropertyType::FLOAT, intGetter, nullptr));
  zuPropertyDescriptor own("o", zuPropertyType::INT, intGetter, nullptr);
  own.uiSpec = ownSpec;
  table.add(own);
  // The derived spec functions run with neither an object nor a descriptor. For an INT the bounds
  // span the whole 32-bit range.
  const zuPackVar i = table.find(zuKey("i"))->uiSpec(nullptr, nullptr);
  EXPECT_STREQ(i.findValue(zuKey("control")).toString(), "spinbox");
  EXPECT_EQ(i.findValue(zuKey("minBound")).toInt(), INT32_MIN);
  EXPECT_EQ(i.findValue(zuKey("maxBound")).toInt(), INT32_MAX);
  const zuPackVar f = table.find(zuKey("f"))->uiSpec(nullptr, nullptr);
  EXPECT_STREQ(f.findValue(zuKey("control")).toString(), "doublespinbox");
  EXPECT_GT(f.findValue(zuKey("minBound")).toFloat(), 0.0f);
  EXPECT_STREQ(table.find(zuKey("o"))->uiSpec(nullptr, nullptr).findValue(zuKey("control")).toString(), "checkbox");
}

// Adding under an existing key replaces the entry and does not merge it: READABLE and WRITABLE
// from the INT are gone once the method takes its place.
TEST(PropertyTable, SameCrcReplacesAndReDerives) {
  zuPropertyTable table(zuInternedString("T"));
  table.add(zuPropertyDescriptor("a", zuPropertyType::INT, intGetter, anySetter));
  table.add(zuPropertyDescriptor("a", anyMethod));
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.find(zuKey("a"))->type, zuPropertyType::METHOD);
  EXPECT_EQ(table.find(zuKey("a"))->flags, zuPropertyFlags::CALLABLE | zuPropertyFlags::HIDDEN);
}

using PropertyDatabaseTest = SgDatabaseTest;

// The return value says whether the table was created by this call, and the pointer is filled in
// either way: true, then false, with the same table both times.
TEST_F(PropertyDatabaseTest, GetTableCreatesOnceAndRemoveDetaches) {
  zuPropertyTable* a = nullptr;
  zuPropertyTable* b = nullptr;
  EXPECT_TRUE(db_->getTable(zuInternedString("Thing"), &a));
  EXPECT_FALSE(db_->getTable(zuInternedString("Thing"), &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(db_->findTable(zuKey("Thing")), a);
  EXPECT_GE(db_->generation(), 1000u);
  // Without this reference the table might not outlive its removal, and the name is read from it
  // afterwards.
  zuGrab<zuPropertyTable> kept(a);
  db_->removeTable(zuInternedString("Thing"));
  EXPECT_EQ(db_->findTable(zuKey("Thing")), nullptr);
  EXPECT_STREQ(kept->typeName().str(), "Thing");
}

// Using an accessor in a way its descriptor does not support is not fatal. Setting a read-only
// property returns false and logs a debug message; calling a plain property or reading a method
// gives a value with a null cursor.
TEST_F(PropertyDatabaseTest, AccessorGetSetCall) {
  zuPropertyTable* t = nullptr;
  db_->getTable(zuInternedString("Acc"), &t);
  t->add(zuPropertyDescriptor("ro", zuPropertyType::INT, intGetter, nullptr));
  t->add(zuPropertyDescriptor("m", anyMethod));
  const zuPropertyAccessor ro(nullptr, t->find(zuKey("ro")));
  EXPECT_EQ(ro.get().toInt(), 7);
  CapturedLog log;
  EXPECT_FALSE(ro.set(zuPackVar()));
  EXPECT_EQ(log.count(zuLOG_DEBUG, "読み取り専用プロパティを変更しようとしています"), 1);
  EXPECT_EQ(ro.call(zuPackVar()).cursor(), nullptr);
  const zuPropertyAccessor m(nullptr, t->find(zuKey("m")));
  EXPECT_EQ(m.call(zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(5); })).toInt(), 5);
  EXPECT_EQ(m.get().cursor(), nullptr);
  // An accessor with no descriptor converts to false.
  EXPECT_FALSE(zuPropertyAccessor());
}

TEST(PropertyTypeName, NamesEveryCode) {
  // The position in this array is the numeric type code, so the order must match the enumeration.
  // Codes 0 to 7 have names; 8 and -1 test both ends of the range.
  const char* names[] = {"UNDEFINED", "INT", "FLOAT", "FLOAT4", "STRING", "MATTER", "COMPOUND", "METHOD"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(zuPropertyTypeName(i), names[i]);
  EXPECT_STREQ(zuPropertyTypeName(8), "(unknown)");
  EXPECT_STREQ(zuPropertyTypeName(-1), "(unknown)");
}

}  // namespace
