# Type information for the morvelan_filter extension module.

__all__ = ["apply_film_inplace", "available_filters"]

def apply_film_inplace(data: bytearray, width: int, height: int, film_name: str) -> None:
    """Rewrite the 8-bit RGB pixels of ``data`` (width * height * 3 bytes) in place with a look.

    Raises ValueError for an unknown look name or a buffer whose length is not
    width * height * 3, TypeError and OverflowError for arguments of the wrong
    type or range. An internal failure (for example width 0) raises
    ``morvelan_filter.InternalFailure``, a BaseException subclass that is not
    an attribute of the module.
    """

def available_filters() -> list[str]:
    """Return the list of every available filter name, in display order."""
