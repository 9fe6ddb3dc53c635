# Empty dependencies file for Vorl.
# This may be replaced when dependencies are built.
