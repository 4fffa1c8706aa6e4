/*
 * Runs the program and returns its result as exit status.
 */
#include "app/app.hpp"

int main() { return quillet::run(); }
