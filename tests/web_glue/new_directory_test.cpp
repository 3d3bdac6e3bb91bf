// web_new_directory over the names added and the sizes the page passes:
// a count that is not the number of names is refused, never read past.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
double web_result_size();
const char* web_text();
void web_names_clear();
void web_names_add(const char* name, int length);
int web_new_directory(const double* sizes, int count);
}

namespace {

TEST(NewDirectory, CountMustBeTheNumberOfNames) {
    struct Case {
        std::size_t names;
        int count;
        bool made;
    };
    const std::vector<std::string> all{"A.QVS", "B.QVS", "C.QVS"};
    for (const Case c : {Case{2, 2, true}, Case{3, 2, false}, Case{2, 3, false}, Case{1, 0, false},
                         Case{1, -1, false}}) {
        web_names_clear();
        for (std::size_t i = 0; i < c.names; ++i) {
            web_names_add(all.at(i).c_str(), static_cast<int>(all.at(i).size()));
        }
        // Only as many sizes as count says, so that a read past them shows.
        std::vector<double> sizes(static_cast<std::size_t>(c.count > 0 ? c.count : 0), 7.0);
        const int made = web_new_directory(sizes.empty() ? nullptr : sizes.data(), c.count);
        EXPECT_EQ(made == 1, c.made) << c.names << " names, count " << c.count;
        if (c.made) {
            EXPECT_EQ(web_result_size(), 4.0 + 21.0 * static_cast<double>(c.names));
        } else {
            EXPECT_NE(web_text()[0], '\0');
        }
    }
}

} // namespace
