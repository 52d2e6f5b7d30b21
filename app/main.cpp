// kyv-pet: one program file for the pet process, the settings process, the
// OCR worker and the installer's uninstall cleanup.
#include "pet/app/pet_main.h"

int main(int argc, char** argv) {
    return pet::app::pet_entry(argc, argv);
}
