"""Registry of generated assets: relative output path -> function(path)."""

REGISTRY = {}


def asset(rel):
    def deco(fn):
        if rel in REGISTRY:
            raise ValueError("asset registered twice: " + rel)
        REGISTRY[rel] = fn
        return fn
    return deco
