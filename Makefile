# Velmora desktop: top-level build.
#   make demo              build everything, start the local stack and open the desktop window on it
#   make demo STACK=real   the same on the real servers (Keycloak, Synapse, LiveKit; scripts/real-stack.sh)
#   make test              build everything, install the real servers, and run every test suite
#
# Deployment settings (build time). The defaults point at the local stack on loopback.
VELMORA_IDP_URL        ?= http://127.0.0.1:8008
VELMORA_BACKEND_URL    ?= http://127.0.0.1:8008
VELMORA_HOMESERVER_URL ?= http://127.0.0.1:8008
VELMORA_SERVER_NAME    ?= velmora.local
VELMORA_MEDIA_URL      ?= ws://127.0.0.1:8008
VELMORA_ORGANIZER      ?= noreply@velmora.local
VELMORA_APP_ORIGIN     ?= velmora://app
export VELMORA_IDP_URL VELMORA_BACKEND_URL VELMORA_HOMESERVER_URL VELMORA_SERVER_NAME \
       VELMORA_MEDIA_URL VELMORA_ORGANIZER VELMORA_APP_ORIGIN

STACK      ?= local
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

.PHONY: bootstrap build frontend native real-stack demo test clean

bootstrap:
	@scripts/bootstrap.sh

frontend: bootstrap
	npm run --silent build

native: frontend
	cmake -S . -B build/cmake -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DVELMORA_APP_ORIGIN="$(VELMORA_APP_ORIGIN)" -DVELMORA_IDP_URL="$(VELMORA_IDP_URL)" \
	  -DVELMORA_BACKEND_URL="$(VELMORA_BACKEND_URL)" -DVELMORA_HOMESERVER_URL="$(VELMORA_HOMESERVER_URL)" \
	  -DVELMORA_MEDIA_URL="$(VELMORA_MEDIA_URL)" >/dev/null
	cmake --build build/cmake -j $(JOBS)

build: native

# The real servers, installed once into a cache outside the tree (quiet when nothing is missing).
real-stack:
	@scripts/real-stack.sh install

demo: build
	scripts/demo.sh $(STACK)

test: build real-stack
	scripts/run-tests.sh

clean:
	rm -rf build frontend/dist
