#pragma once

#include <QString>

class Form1;

// The start-up sequence, run once before the main window is first shown.
void Form_Load(Form1& form);

// Dresses the window in the skin file x/o.cjs beside the program, if there is one.
void ApplySkin(Form1& form);

// The application title: the product's full name without its last word,
// shortened word by word until it has at most 40 characters.
QString ApplicationTitleFor(const QString& fullName);
void SetApplicationTitle(Form1& form);

// A random fraction from 0 up to (not including) 1, the first one a generator
// seeded with `seed` gives.
double RandomFraction(unsigned seed);
// Opens the vendor's home page once in a hundred starts: the draw 1 to 100
// from the fraction is 7.
void VisitHomePageByChance(Form1& form);
