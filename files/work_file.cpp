#include "files/work_file.h"

namespace perekod {
namespace {
std::string g_work_dir;
}  // namespace

void SetWorkDir(std::string dir) {
    g_work_dir = std::move(dir);
}
const std::string& WorkDir() {
    return g_work_dir;
}
std::string WorkFileName() {
    return g_work_dir + "~~~!!~~~.txt";
}

}  // namespace perekod
