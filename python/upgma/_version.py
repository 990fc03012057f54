# The version of the module, read by pyproject.toml for the package.
__version__ = "1.0.0"
