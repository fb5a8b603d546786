#include <gtest/gtest.h>
TEST(Sa1,Placeholder){}
