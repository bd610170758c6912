// quelbor_dns: the desktop application.
#include "app/startup.h"

int main(int argc, char** argv) {
    return quelbor::runApplication(argc, argv);
}
